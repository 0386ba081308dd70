# One entry point for the whole project. `make` installs what is missing,
# builds the Windows deliverables and the native tools, and fills dist/;
# `make test` also builds and runs every test, natively and under Wine.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
# Extra arguments for every benchmark program, e.g. BENCH_ARGS=--benchmark_filter=Indent
BENCH_ARGS ?=
# SKIP_SLOW=1 leaves out the tests labelled slow (the 64 MiB transform and
# command cases, the SQL corpus passes) for a quicker edit loop; `make test`
# without it runs them.
SKIP_SLOW ?=
CTEST_EXCLUDE := release$(if $(filter 1,$(SKIP_SLOW)),|slow)

BUILD := build
NATIVE := $(BUILD)/native
RELEASE := $(BUILD)/release
WIN32 := $(BUILD)/win32
FUZZ := $(BUILD)/fuzz

.PHONY: all setup release win32 native dist package test test-native test-win32 test-release bench bench-native bench-win32 wide-case-tables fuzz clean

all: dist

setup:
	@scripts/setup.sh

$(RELEASE)/CMakeCache.txt: | setup
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DCORVELLA_TESTS=OFF -DCORVELLA_BENCH=ON >/dev/null

$(WIN32)/CMakeCache.txt: | setup
	cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null

$(NATIVE)/CMakeCache.txt: | setup
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug -DCORVELLA_SANITIZE=ON >/dev/null

$(FUZZ)/CMakeCache.txt: | setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLA_TESTS=OFF -DCORVELLA_FUZZ=ON >/dev/null

release: $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)

win32: $(WIN32)/CMakeCache.txt
	cmake --build $(WIN32) -j $(JOBS)

native: $(NATIVE)/CMakeCache.txt
	cmake --build $(NATIVE) -j $(JOBS)

dist: release win32
	@rm -rf dist/win32 dist/linux && mkdir -p dist/win32 dist/linux
	@xargs -r -a $(WIN32)/dist-files.txt cp -t dist/win32
	@xargs -r -a $(RELEASE)/dist-files.txt cp -t dist/linux
	@echo "dist/win32: $$(ls dist/win32 | tr '\n' ' ')"
	@echo "dist/linux: $$(ls dist/linux | tr '\n' ' ')"

# What a user downloads, in dist/: the Windows zip and per-user MSI (with its
# winget manifests in dist/winget/), the Linux .deb, the wheels of the tool
# for Linux and Windows, named with the project's version, and SHA256SUMS
# over all of them. RELEASE_URL is the
# address of the folder they will be downloaded from, for the winget
# manifest; without it the manifest names a placeholder.
RELEASE_URL ?=
package: dist
	@rm -rf $(WIN32)/package $(RELEASE)/package dist/winget
	@rm -f dist/*.zip dist/*.msi dist/*.deb dist/*.whl dist/SHA256SUMS
	@cd $(WIN32) && cpack >/dev/null
	@cd $(RELEASE) && cpack >/dev/null
	@CORVELLA_RELEASE_URL='$(RELEASE_URL)' cmake --build $(WIN32) --target installer >/dev/null
	@cp $(WIN32)/package/*.zip $(WIN32)/package/*.msi $(RELEASE)/package/*.deb dist/
	@cp -r $(WIN32)/package/winget dist/
	@echo "dist: $$(cd dist && ls *.zip *.msi *.deb | tr '\n' ' ')winget/"
	@python3 packaging/wheel/make-wheel.py dist/linux/corvella-sqlfmt tools/corvella-sqlfmt.1 \
	  packaging/THIRD-PARTY-NOTICES.txt dist
	@python3 packaging/wheel/make-wheel.py --platform win32 dist/win32/corvella-sqlfmt.exe tools/corvella-sqlfmt.1 \
	  $(WIN32)/THIRD-PARTY-NOTICES.txt dist
	@# Last, once every release file is in dist/: what `sha256sum -c SHA256SUMS` checks.
	@cd dist && shopt -s nullglob && sha256sum *.zip *.msi *.deb *.whl > SHA256SUMS
	@echo "dist/SHA256SUMS: $$(wc -l < dist/SHA256SUMS) files"

# Each step builds what it runs first; the packages once, for the release's tests.
test:
	$(MAKE) --no-print-directory test-native
	$(MAKE) --no-print-directory test-win32
	$(MAKE) --no-print-directory test-release

test-native: native
	cd $(NATIVE) && ctest --output-on-failure -j $(JOBS) -LE '$(CTEST_EXCLUDE)'

# Windows tests run in one private headless Wine session; tests that use the
# desktop's keyboard, focus or clipboard hold a lock and run one at a time.
test-win32: win32
	scripts/wine-session.sh bash -c 'cd $(WIN32) && ctest --output-on-failure -j $(JOBS) -LE "$(CTEST_EXCLUDE)"'

# The files in dist/ as a user takes them: the zip unpacked into a fresh Wine
# prefix of its own, the MSI installed, upgraded and removed in another, the
# checksums and winget manifests read, the .deb unpacked with dpkg -x.
test-release: package native
	cd $(NATIVE) && ctest --output-on-failure -L release
	cd $(WIN32) && ctest --output-on-failure -L release

# Natively every benchmark program; then the transform benchmarks cross-built,
# under Wine, as they ship (and in their portable form, without SSE2).
bench: bench-native bench-win32

bench-native: release
	@for b in $(RELEASE)/bin/bench_*; do [ -x "$$b" ] && { echo "== $$b"; "$$b" $(BENCH_ARGS) || exit 1; }; done

bench-win32: win32
	scripts/wine-session.sh bash -c 'for b in $(WIN32)/bin/bench_*.exe; do echo "== $$b"; wine "$$b" $(BENCH_ARGS) || exit 1; done'

# The simulated desktop's UTF-16 case tables, printed by the real functions
# under Wine.
wide-case-tables: win32
	scripts/wine-session.sh wine $(WIN32)/bin/wide_case_tables.exe > platform/sim/wide_case_data.inc

fuzz: $(FUZZ)/CMakeCache.txt
	cmake --build $(FUZZ) -j $(JOBS)
	scripts/run-fuzz.sh $(FUZZ)/bin $(FUZZ_SECONDS)

# A long seeded run of the host and notepad under Wine with every hot key,
# typing, bursts and clipboard changes from a second process; not part of
# `make test`. SOAK_SECONDS (default 600) and SOAK_SEED (printed) pass on.
.PHONY: soak
SOAK_SECONDS ?= 600
soak: dist
	SOAK_SECONDS=$(SOAK_SECONDS) scripts/soak.sh

clean:
	rm -rf $(BUILD) dist

# A scripted session with the host and Wine's notepad, headless in a private
# Wine session; prints every step and leaves a screenshot in dist/demo.png.
.PHONY: demo run
demo: dist
	scripts/demo.sh

# The host for interactive use, on the display there is; without one, the
# scripted demo headless, which leaves its screenshot in dist/demo.png.
run: dist
	@if [ -z "$$DISPLAY" ]; then \
	  echo "run: no display (DISPLAY is not set): running the scripted demo headless instead"; \
	  scripts/demo.sh && echo "run: the demo's screenshot is $(CURDIR)/dist/demo.png"; \
	else \
	  . scripts/lib/wine-env.sh && wine dist/win32/CorvellaHost.exe; \
	fi
