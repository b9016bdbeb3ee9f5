// The command line of a tool: its options and arguments read from one table, which also
// writes the tool's --help.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/Exit.h"

namespace nubrak_tools {

class Options {
 public:
  // What one exit status means for this tool, for the help's last paragraph.
  struct ExitMeaning {
    Exit status;
    const char* meaning;
  };

  // `synopsis`: one line per form of the command line, after the program's name; `about`:
  // the text between them and the list of options.
  Options(const char* program, std::vector<std::string> synopsis, std::string about,
          std::vector<ExitMeaning> exits);

  // An option whose help is null is explained in `about` instead of the list.
  void add_flag(const char* name, bool* set, const char* help = nullptr);
  void add_value(const char* name, const char* value_name, const char** value,
                 const char* help = nullptr);
  // Another name --help answers to.
  void add_help_alias(const char* name);
  // Every argument that is no option, in order; "-" and all after "--" are such arguments.
  // With `file`, each names a file (the help's word for one, "FILE"), so an empty one is
  // refused: it would stand for the working folder.
  void add_positionals(std::vector<const char*>* values, const char* file = nullptr);
  // The first positional argument ends the options: it and all after it are the caller's.
  void stop_at_first_positional();

  // Reads the arguments in order. Empty when the tool goes on; else the status it ends
  // with, --help or --version answered on standard output or the arguments refused.
  std::optional<Exit> parse(int argc, const char* const* argv) const;

  void write_help(FILE* out) const;
  // Names what is wrong (when `why` is not empty) and the help on standard error.
  Exit refuse(const std::string& why) const;

 private:
  enum class Kind { kFlag, kValue, kHelp, kVersion };
  struct Option {
    std::string name;
    Kind kind;
    const char* value_name = nullptr;
    const char* help = nullptr;
    bool* set = nullptr;
    const char** value = nullptr;
  };

  const Option* find(const char* name) const;

  std::string program_;
  std::vector<std::string> synopsis_;
  std::string about_;
  std::vector<ExitMeaning> exits_;
  std::vector<Option> options_;
  std::vector<Option> standard_;  // --help and --version, listed after the tool's own
  std::vector<const char*>* positionals_ = nullptr;
  const char* positional_file_ = nullptr;
  bool stop_at_positional_ = false;
};

}  // namespace nubrak_tools
