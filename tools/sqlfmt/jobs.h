// The formatting of a run's inputs, several at a time: workers read, format
// and rewrite or compare the inputs ahead, and the calling thread writes
// their texts, listings, diffs and messages in the inputs' order.
#ifndef CORVELLA_SQLFMT_JOBS_H
#define CORVELLA_SQLFMT_JOBS_H

#include <vector>

#include "tools/sqlfmt/inputs.h"
#include "tools/sqlfmt/options.h"

// Does every input as the options' mode says, options.Jobs() at a time, and
// returns the exit status: 0; EXIT_CHANGED with --check or --diff when a
// file would change; EXIT_TROUBLE when an input could not be done or
// standard output could not be written (the other inputs are still done).
int FormatInputs(const Options& options, const std::vector<Input>& inputs);

#endif
