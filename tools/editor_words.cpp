// Writes the word lists of the editor grammars in editors/ from the compiler's own tables (the
// keywords, the postline words, the predefined variables and postblocks, the functions), so that
// an editor highlights exactly the words the compiler knows, and a test notices a list that is
// behind.
//
//   wirerev_editor_words [--check] FILE...
//
// In each FILE a line holding "@generated NAME" marks a list. In a TextMate grammar (.json) the
// line after the marker is the rule's "match" and is written whole; in a Vim syntax file (.vim)
// the lines up to the next "@end-generated" are. Without --check the files whose lists differ are
// written again; with --check nothing is written, and the files whose lists differ are named with
// the command that updates them (exit status 1). A file without a marker, an unknown NAME or a
// list without its end is an error (exit status 2).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/predefined_names.h"
#include "compiler/postblock_compiler.h"
#include "interp/function_table.h"
#include "post/post_tables.h"
#include "post/tokens.h"

namespace {

using Words = std::vector<std::string>;

constexpr std::string_view kMarker = "@generated ";
constexpr std::string_view kEndMarker = "@end-generated";
constexpr const char* kUpdateCommand = "cmake --build --preset default --target editor-words";
constexpr std::string_view kVimGroupPrefix = "wirerevpost";
constexpr size_t kVimLineWidth = 100;

Words Sorted(Words words) {
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

#define WIREREV_NAME_WORD(id, name) name,
Words NumericVariables() {
  return Sorted({WIREREV_NUMERIC_VARIABLES(WIREREV_NAME_WORD)});
}
Words StringVariables() {
  return Sorted({WIREREV_STRING_VARIABLES(WIREREV_NAME_WORD)});
}
Words Postblocks() {
  return Sorted({WIREREV_POSTBLOCKS(WIREREV_NAME_WORD)});
}
#undef WIREREV_NAME_WORD

Words Declarations() {
  return Sorted(Words(std::begin(wirerev::kKeywordTable), std::end(wirerev::kKeywordTable)));
}

Words Functions() {
  Words words;
  for (const wirerev::FunctionRow& row : wirerev::kFunctionTable) {
    if (row.word[0] != '\0') words.emplace_back(row.word);
  }
  return Sorted(words);
}

// A postline word as the compiler compares it: a trailing blank stands for a blank or a tab that
// must follow the word.
struct PostlineWord {
  std::string word;
  bool blankAfter;
};
std::vector<PostlineWord> PostlineWords() {
  std::vector<PostlineWord> words;
  for (const std::string_view w : {wirerev::kIfPrefix, wirerev::kWhilePrefix, wirerev::kElseWord}) {
    const bool blank = !w.empty() && w.back() == ' ';
    words.push_back({std::string(blank ? w.substr(0, w.size() - 1) : w), blank});
  }
  std::sort(words.begin(), words.end(),
            [](const PostlineWord& a, const PostlineWord& b) { return a.word < b.word; });
  return words;
}

// A word inside a regular expression, TextMate's or Vim's: every character that is not a letter,
// a digit or "_" escaped, so that it stands for itself.
std::string RegexWord(std::string_view word) {
  std::string out;
  for (const char c : word) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) out += '\\';
    out += c;
  }
  return out;
}

std::string Alternatives(const Words& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += "|";
    out += RegexWord(w);
  }
  return out;
}

// The TextMate regular expressions, one per list. Names are matched in any letter case, as the
// compiler lowers them; "\b" keeps a word from matching inside a longer name.
std::optional<std::string> TextMateRegex(std::string_view name) {
  if (name == "declarations") return "(?i)\\b(" + Alternatives(Declarations()) + ")\\b";
  if (name == "postline-words") {
    std::string alternatives;
    for (const PostlineWord& w : PostlineWords()) {
      if (!alternatives.empty()) alternatives += "|";
      alternatives += RegexWord(w.word) + (w.blankAfter ? "(?=[ \\t])" : "\\b");
    }
    return "(?i)\\b(" + alternatives + ")";
  }
  if (name == "numeric-variables") {
    return "(?i)\\b(" + RegexWord(wirerev::kPreviousPrefix) + ")?(" +
           Alternatives(NumericVariables()) + ")\\b";
  }
  if (name == "previous-prefix") {
    return "(?i)\\b(" + RegexWord(wirerev::kPreviousPrefix) + ")(?=\\w)";
  }
  if (name == "string-variables") {
    return "(?i)\\b(" + Alternatives(StringVariables()) + ")\\b";
  }
  if (name == "postblocks") return "(?i)\\b(" + Alternatives(Postblocks()) + ")\\b";
  if (name == "functions") {
    return "(?i)\\b(" + Alternatives(Functions()) + ")(?=[ \\t]*\\()";
  }
  return std::nullopt;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The words that ":syn keyword" takes for its own arguments, and so cannot list.
constexpr std::string_view kVimKeywordArguments[] = {
    "cchar",    "conceal",   "concealends", "contained", "containedin",
    "contains", "display",   "extend",      "fold",      "nextgroup",
    "oneline",  "skipempty", "skipnl",      "skipwhite", "transparent"};

// Vim keyword lines: "syn keyword GROUP" and as many words as fit the width, line after line; a
// word that Vim would take for an argument is a match of its own.
Words VimKeywords(std::string_view group, const Words& words) {
  const std::string name = std::string(kVimGroupPrefix) + std::string(group);
  const std::string head = "syn keyword " + name;
  Words lines;
  std::string line = head;
  for (const std::string& w : words) {
    if (std::find(std::begin(kVimKeywordArguments), std::end(kVimKeywordArguments), w) !=
        std::end(kVimKeywordArguments)) {
      lines.push_back("syn match " + name + " \"\\<" + RegexWord(w) + "\\>\"");
      continue;
    }
    if (line.size() + 1 + w.size() > kVimLineWidth && line != head) {
      lines.push_back(line);
      line = head;
    }
    line += " " + w;
  }
  lines.push_back(line);
  return lines;
}

// A Vim match on a long alternation, continued over lines ("\" at the start of a line joins it to
// the one before; the syntax file sets 'cpoptions' so that it does).
Words VimMatch(std::string_view group, std::string_view before, const Words& words,
               std::string_view after) {
  Words lines;
  std::string line = "syn match " + std::string(kVimGroupPrefix) + std::string(group) + " \"" +
                     std::string(before) + "\\%(";
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string piece = (i == 0 ? "" : "\\|") + RegexWord(words[i]);
    if (line.size() + piece.size() > kVimLineWidth) {
      lines.push_back(line);
      line = "      \\";
    }
    line += piece;
  }
  line += "\\)" + std::string(after) + "\"";
  lines.push_back(line);
  return lines;
}

std::optional<Words> VimLines(std::string_view name) {
  if (name == "declarations") return VimMatch("Declaration", "\\<", Declarations(), "\\>");
  if (name == "postline-words") {
    Words lines;
    for (const PostlineWord& w : PostlineWords()) {
      lines.push_back("syn match " + std::string(kVimGroupPrefix) + "Conditional \"\\<" +
                      RegexWord(w.word) + (w.blankAfter ? "\\ze[ \\t]" : "\\>") + "\"");
    }
    return lines;
  }
  if (name == "numeric-variables") return VimKeywords("Numeric", NumericVariables());
  if (name == "previous-prefix") {
    return Words{"syn match " + std::string(kVimGroupPrefix) + "Previous \"\\<" +
                 RegexWord(wirerev::kPreviousPrefix) + "\\k\\+\""};
  }
  if (name == "string-variables") return VimKeywords("StringVariable", StringVariables());
  if (name == "postblocks") return VimKeywords("Postblock", Postblocks());
  if (name == "functions") return VimMatch("Function", "\\<", Functions(), "\\ze[ \\t]*(");
  return std::nullopt;
}

enum class Outcome { kSame, kChanged, kError };

// The file's text with every list written from the tables; an error names what is wrong.
Outcome Regenerate(const std::string& path, const std::string& text, std::string& result,
                   std::string& error) {
  const bool json = path.ends_with(".json");
  const bool vim = path.ends_with(".vim");
  if (!json && !vim) {
    error = "neither a TextMate grammar (.json) nor a Vim syntax file (.vim)";
    return Outcome::kError;
  }
  Words lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  Words out;
  int lists = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    out.push_back(lines[i]);
    const size_t at = lines[i].find(kMarker);
    if (at == std::string::npos) continue;
    std::string name = lines[i].substr(at + kMarker.size());
    name = name.substr(0, name.find_first_of(" \t\":,"));
    ++lists;
    if (json) {
      const std::optional<std::string> regex = TextMateRegex(name);
      if (!regex) {
        error = "line " + std::to_string(i + 1) + ": no list is called '" + name + "'";
        return Outcome::kError;
      }
      if (i + 1 == lines.size()) {
        error = "line " + std::to_string(i + 1) + ": the list '" + name + "' has no line after it";
        return Outcome::kError;
      }
      const std::string indent = lines[i].substr(0, lines[i].find_first_not_of(" \t"));
      out.push_back(indent + "\"match\": " + JsonString(*regex) + ",");
      ++i;
    } else {
      const std::optional<Words> generated = VimLines(name);
      if (!generated) {
        error = "line " + std::to_string(i + 1) + ": no list is called '" + name + "'";
        return Outcome::kError;
      }
      size_t end = i + 1;
      while (end < lines.size() && lines[end].find(kEndMarker) == std::string::npos) ++end;
      if (end == lines.size()) {
        error = "line " + std::to_string(i + 1) + ": the list '" + name + "' has no " +
                std::string(kEndMarker) + " line";
        return Outcome::kError;
      }
      out.insert(out.end(), generated->begin(), generated->end());
      i = end - 1;
    }
  }
  if (lists == 0) {
    error = "holds no list (no line with " + std::string(kMarker) + "NAME)";
    return Outcome::kError;
  }
  result.clear();
  for (const std::string& line : out) result += line + "\n";
  return result == text ? Outcome::kSame : Outcome::kChanged;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return !out.fail();
}

}  // namespace

int main(int argc, char* argv[]) {
  bool check = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--check") {
      check = true;
    } else {
      files.emplace_back(a);
    }
  }
  if (files.empty()) {
    std::fputs("usage: wirerev_editor_words [--check] FILE...\n", stderr);
    return 2;
  }
  int status = 0;
  Words stale;
  for (const std::string& path : files) {
    std::string text, result, error;
    if (!ReadFile(path, text)) {
      std::fprintf(stderr, "wirerev_editor_words: %s: cannot be read\n", path.c_str());
      status = 2;
      continue;
    }
    switch (Regenerate(path, text, result, error)) {
      case Outcome::kError:
        std::fprintf(stderr, "wirerev_editor_words: %s: %s\n", path.c_str(), error.c_str());
        status = 2;
        break;
      case Outcome::kChanged:
        if (check) {
          stale.push_back(path);
        } else if (!WriteFile(path, result)) {
          std::fprintf(stderr, "wirerev_editor_words: %s: cannot be written\n", path.c_str());
          status = 2;
        } else {
          std::printf("%s: word lists updated\n", path.c_str());
        }
        break;
      case Outcome::kSame:
        break;
    }
  }
  if (!stale.empty()) {
    for (const std::string& path : stale) {
      std::fprintf(stderr, "wirerev_editor_words: %s: the word lists differ from the compiler's\n",
                   path.c_str());
    }
    std::fprintf(stderr, "update them with: %s\n", kUpdateCommand);
    if (status == 0) status = 1;
  }
  return status;
}
