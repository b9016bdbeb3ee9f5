/*
 * Matches a tool's command line against the table of options the tool has registered, and writes
 * the help from that same table. The tool registers its options first, each flag or value with a
 * pointer to its own variable; parsing then walks the arguments once and stores through those
 * pointers. An empty result lets the tool go on, while help, version and refusals come back as the
 * status to end with. Help that was asked for goes to standard output, the help after a refusal to
 * standard error.
 */
#include "common/Options.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/Displayable.h"
#include "support/CommandLine.h"
#include "support/Diagnostics.h"

namespace nubrak_tools {

namespace {

// Help text is wrapped for a terminal of 80 columns.
constexpr size_t kHelpWidth = 80;

// Fills each line greedily and breaks only at spaces. After 74 bytes a word of 5 still fits (74 +
// 1 + 5 = 80), one of 6 starts a new line. A word longer than the width stands alone, unsplit.
void write_wrapped(FILE* out, const std::string& text) {
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > kHelpWidth) {
      fprintf(out, "%s\n", line.c_str());
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  fprintf(out, "%s\n", line.c_str());
}

}  // namespace

Options::Options(const char* program, std::vector<std::string> synopsis, std::string about,
                 std::vector<ExitMeaning> exits)
    : program_(program),
      synopsis_(std::move(synopsis)),
      about_(std::move(about)),
      exits_(std::move(exits)) {
  // A table of their own, which find searches last: a tool that registers one of these names
  // itself gets its own option.
  standard_.push_back({"--help", Kind::kHelp, nullptr, "show this help"});
  standard_.push_back({"--version", Kind::kVersion, nullptr, "show the version"});
}

// The name is copied, but the help is kept as a pointer and must live as long as this object.
void Options::add_flag(const char* name, bool* set, const char* help) {
  options_.push_back({name, Kind::kFlag, nullptr, help, set});
}

void Options::add_value(const char* name, const char* value_name, const char** value,
                        const char* help) {
  options_.push_back({name, Kind::kValue, value_name, help, nullptr, value});
}

void Options::add_help_alias(const char* name) {
  // Not listed: the help names --help alone.
  options_.push_back({name, Kind::kHelp});
}

void Options::add_positionals(std::vector<const char*>* values, const char* file) {
  positionals_ = values;
  positional_file_ = file;
}

void Options::stop_at_first_positional() { stop_at_positional_ = true; }

// Only the whole name matches, so "--name=value" and shortened names are unknown.
const Options::Option* Options::find(const char* name) const {
  for (const std::vector<Option>* table : {&options_, &standard_})
    for (const Option& option : *table)
      if (option.name == name) return &option;
  return nullptr;
}

// The first argument that ends the run decides: "--help" after an unknown option is never reached.
// Values stored before a refusal stay stored.
std::optional<Exit> Options::parse(int argc, const char* const* argv) const {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
      continue;
    }
    // An empty argument is a positional too; its first test already holds, so arg[1] is not read
    // past the end.
    if (!options || arg[0] != '-' || arg[1] == '\0') {
      if (positionals_ == nullptr)
        return refuse("unexpected argument " + displayable(arg));
      if (positional_file_ != nullptr && arg[0] == '\0')
        return refuse(std::string("an empty ") + positional_file_ + " names no file");
      positionals_->push_back(arg);
      // From here even "--" is passed on as an argument.
      if (stop_at_positional_) options = false;
      continue;
    }
    const Option* option = find(arg);
    if (option == nullptr) return refuse("unknown option " + displayable(arg));
    switch (option->kind) {
      case Kind::kFlag:
        *option->set = true;
        break;
      case Kind::kValue: {
        // The next argument is taken whatever it looks like, even "--help".
        if (i + 1 >= argc) {
          std::string wanted = option->value_name;
          std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          return refuse(option->name + " wants a " + wanted);
        }
        *option->value = argv[++i];
        break;
      }
      case Kind::kHelp:
        write_help(stdout);
        return platform::standard_output_written("the help") ? kOk : kFailed;
      case Kind::kVersion:
        platform::write_version(program_.c_str());
        return platform::standard_output_written("the version") ? kOk : kFailed;
    }
  }
  return std::nullopt;
}

void Options::write_help(FILE* out) const {
  for (size_t i = 0; i < synopsis_.size(); ++i)
    fprintf(out, "%s%s %s\n", i == 0 ? "Usage: " : "       ", program_.c_str(),
            synopsis_[i].c_str());
  fputs(about_.c_str(), out);

  // The list, when the tool's own options are explained in it.
  if (std::any_of(options_.begin(), options_.end(),
                  [](const Option& option) { return option.help != nullptr; })) {
    std::vector<std::pair<std::string, const char*>> rows;
    for (const std::vector<Option>* table : {&options_, &standard_})
      for (const Option& option : *table)
        if (option.help != nullptr)
          rows.emplace_back(option.value_name != nullptr
                                ? option.name + " " + option.value_name
                                : option.name,
                            option.help);
    // With "--help" and "--version" alone the width is 9, so "--help" is padded by three spaces.
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    fputs("\n", out);
    for (const auto& [name, help] : rows)
      fprintf(out, "  %-*s   %s\n", static_cast<int>(width), name.c_str(), help);
    fputs("\n", out);
  }

  std::string status = "Exit status:";
  for (size_t i = 0; i < exits_.size(); ++i)
    status += std::string(i == 0 ? " " : ", ") + std::to_string(exits_[i].status) + " " +
              exits_[i].meaning;
  write_wrapped(out, status + ".");
}

// Returns the status so that a caller can refuse and end in one statement.
Exit Options::refuse(const std::string& why) const {
  if (!why.empty()) platform::diag("%s", why.c_str());
  write_help(stderr);
  return kUsage;
}

}  // namespace nubrak_tools
