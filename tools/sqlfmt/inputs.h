// The inputs of a run: what each name on the command line stands for
// (standard input, a file, the scripts a folder's walk finds), each with the
// settings that apply to it.
#ifndef CORVELLA_SQLFMT_INPUTS_H
#define CORVELLA_SQLFMT_INPUTS_H

#include <memory>
#include <string>
#include <vector>

#include "tools/sqlfmt/options.h"
#include "tools/sqlfmt/settings.h"

struct Input {
  std::string name;  // as shown in messages and listings
  bool isStdin = false;
  bool leftAlone = false;  // standard input whose name the settings exclude
  std::shared_ptr<const Settings> settings;
};

// Appends the inputs of the options' names in their order, a folder's
// scripts in sorted order, leaving out what the settings exclude. What
// cannot be taken (standard input with --in-place, a folder that cannot be
// read) is said on standard error and sets `trouble`; the rest is still
// taken. False, said too, when a settings file that applies is bad: then no
// input is to be touched.
bool GatherInputs(const Options& options, SettingsFinder& finder, std::vector<Input>* inputs, bool* trouble);

#endif
