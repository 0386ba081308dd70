// What corvella-sqlfmt is asked to do, read from its command line into a
// value: the mode, the jobs, the settings the command line sets over the
// settings files, the inputs; and the usage text that lists the options.
#ifndef CORVELLA_SQLFMT_OPTIONS_H
#define CORVELLA_SQLFMT_OPTIONS_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/sqlfmt/settings.h"

// What a run does: format its inputs, or show one thing and exit.
enum class Request { Format, Help, Version, PrintConfig };

// What becomes of each input's formatted text.
enum class Mode { Print, InPlace, Check, Diff };

struct Options {
  Request request = Request::Format;
  Mode mode = Mode::Print;
  unsigned jobs = 0;  // -j; 0: one per core
  SettingsFinder::Source source = SettingsFinder::Source::Nearest;
  std::string configFile;          // --config FILE
  Overrides overrides;             // the settings the command line sets
  std::string stdinPath;           // --stdin-filepath PATH
  std::string printConfig;         // --print-config FILE
  std::vector<std::string> names;  // files, folders and "-" (standard input) in order; "-" when none is given

  // The files, or parts of one, formatted at a time.
  unsigned Jobs() const;
};

// Reads the arguments that follow the program's name. False with the reason
// (such as "unknown option '--tabs'") at the first wrong one; --help and
// --version end the reading where they stand.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

// The settings of each input as the options choose them: the nearest
// settings file, the one --config names or none, under what the command line
// sets. Null with a message when the --config file cannot be read.
std::unique_ptr<SettingsFinder> OpenSettings(const Options& options, std::string* message);

// The text of --help.
void Usage(std::FILE* to);

#endif
