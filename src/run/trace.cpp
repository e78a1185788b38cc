// The trace of a run: the hooks collect one entry per NC line, which is written out when the
// next line starts.
#include "run/trace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/run_options.h"
#include "base/string_utils.h"
#include "base/trace_hooks.h"
#include "files/run_files.h"
#include "interp/output_line.h"
#include "nci/nci_writer.h"
#include "post/post_tables.h"
#include "reverse/nc_reader.h"

namespace wirerev {

TraceState gTrace;

namespace {

// The destinations of the look-ahead, in the order of its `found` bits.
constexpr NumericVariable kLookAheadDestinations[] = {kNextop, kNextccomp, kNextGcodeL,
                                                      kNextGcodeU};

// ---- texts ----

// The shortest text that reads back as `value`.
std::string Number(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  if (value == 0.0) value = 0.0;  // no "-0"
  char text[64];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

// Control characters as '?', so that the account stays one line per row.
std::string Shown(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < ' ' && c != '\t') c = '?';
  }
  return shown;
}

std::string VariableName(int16_t v) {
  if (v < 0 || v >= gPost.vn) return "?";
  return gPost.varName[v];
}

std::string PostblockName(int16_t n) {
  if (n < 0 || n >= gPost.postblockCount) return "?";
  return gPost.postblockName[n];
}

bool IsNumberCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',';
}

// Where the number that the reader takes from `at` ends: blanks before it skipped, number
// characters up to anything else or a blank after them; `at` when there is none.
int NumberEnd(const std::string& line, int at) {
  int i = at;
  const int length = static_cast<int>(line.size());
  while (i < length && (line[i] == ' ' || line[i] == '\t')) ++i;
  const int start = i;
  while (i < length && IsNumberCharacter(line[i])) ++i;
  return i > start ? i : at;
}

// The first declared text longer than text t of the matching that contains it and stands in
// `line`, or empty.
std::string CoveringText(int t, const char* line) {
  const MatchIndex& m = gNcReader.match;
  if (t < 0 || t >= m.textCount) return "";
  for (int b = 0; b < m.textCount; ++b) {
    const uint64_t bit = uint64_t{1} << (b % 64);
    if ((m.longer[t][static_cast<size_t>(b / 64)] & bit) == 0) continue;
    if (std::strstr(line, m.texts[b]) != nullptr) return m.texts[b];
  }
  return "";
}

// ---- the NC file's lines ----

// Reads where every line of the NC file starts, by the reader's own line ends (line feed,
// carriage return and line feed, a lone carriage return), through the translation when the
// post translates. Only a regular file: the run's own reading is left alone (pread moves no
// position).
void LearnLines(FILE* in) {
  TraceState& t = gTrace;
  t.linesKnown = true;
  struct stat info = {};
  const int fd = fileno(in);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const bool translate = gPost.VR[kTranschr] == 1.0 && gPost.translation.present();
  t.lineStarts.assign(1, 0);
  char buffer[65536];
  int64_t offset = 0;
  bool afterReturn = false;
  for (;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (n < 0) return;
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i, ++offset) {
      const auto raw = static_cast<unsigned char>(buffer[i]);
      const int c = translate ? gPost.translation[raw] : raw;
      if (afterReturn) {
        afterReturn = false;
        if (c == '\n') {
          t.lineStarts.back() = offset + 1;
          continue;
        }
      }
      if (c == '\n' || c == '\r') {
        t.lineStarts.push_back(offset + 1);
        afterReturn = c == '\r';
      }
    }
  }
  t.linesReadable = true;
}

// The number of the line that the loop has just read: the one that ends where the input stands.
// Where the file cannot tell (not a regular file), the loop's own count.
int32_t CurrentLineNumber() {
  TraceState& t = gTrace;
  FILE* in = gFiles.byKind[kFileNcInput].stream;
  if (in != nullptr && !t.linesKnown) LearnLines(in);
  const int64_t at = in != nullptr && t.linesReadable ? NcInputOffset() : -1;
  if (at <= 0) {
    return static_cast<int32_t>(std::lround(gNcReader.lineCounter)) + gNcReader.linesAhead;
  }
  const auto after = std::upper_bound(t.lineStarts.begin(), t.lineStarts.end(), at - 1);
  return static_cast<int32_t>(after - t.lineStarts.begin());
}

// ---- output ----

bool Shows(const TraceEntry& e) {
  const TraceOptions& o = gTrace.options;
  switch (e.part) {
    case TracePart::kStart:
      return o.firstLine <= 1;
    case TracePart::kEnd:
      return o.lastLine >= gTrace.lastLine;
    default:
      return e.line >= o.firstLine && e.line <= o.lastLine;
  }
}

// What of the code part no word read: its runs of characters that are neither blanks nor read.
std::vector<std::string> Unread(const TraceEntry& e) {
  std::vector<bool> read(e.code.size(), false);
  for (const TraceWord& w : e.words) {
    for (int i = std::max(w.at, 0); i < w.end && i < static_cast<int>(read.size()); ++i) {
      read[static_cast<size_t>(i)] = true;
    }
  }
  std::vector<std::string> pieces;
  std::string piece;
  for (size_t i = 0; i <= e.code.size(); ++i) {
    const bool ends = i == e.code.size() || read[i] || e.code[i] == ' ' || e.code[i] == '\t';
    if (ends) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += e.code[i];
    }
  }
  return pieces;
}

// "!" when the line has code and nothing of it was read, "?" when some of it was left, else "".
std::string MarkOf(const TraceEntry& e, const std::vector<std::string>& unread) {
  if (unread.empty()) return "";
  const bool anyRead = std::any_of(e.words.begin(), e.words.end(),
                                   [](const TraceWord& w) { return !w.settings.empty(); });
  return anyRead ? "?" : "!";
}

std::string SettingText(const TraceSetting& s) {
  if (!s.queued.empty()) return "queued " + s.queued;
  std::string text = s.variable + " = " + Number(s.value) + " (was " + Number(s.was);
  if (s.added) text += ", added: incremental";
  if (s.guide != 0) text += s.guide == 1 ? ", lower guide" : ", upper guide";
  return text + ")";
}

// The postblocks as they ran, those a postblock called in brackets after it.
std::string PostblockText(const std::vector<std::pair<std::string, int>>& blocks) {
  std::string text;
  int depth = 1;
  for (const auto& [name, d] : blocks) {
    if (d > depth) {
      text += std::string(static_cast<size_t>(d - depth), '(');
    } else {
      text += std::string(static_cast<size_t>(depth - d), ')');
      if (!text.empty()) text += ' ';
    }
    text += name;
    depth = d;
  }
  text += std::string(static_cast<size_t>(std::max(depth - 1, 0)), ')');
  return text;
}

std::string RecordText(const TraceRecord& r) {
  std::string text = std::to_string(r.code);
  for (size_t i = 0; i < r.names.size(); ++i) {
    text += (i == 0 ? "  " : " ") + r.names[i] + "=" + Shown(r.values[i]);
  }
  return text;
}

void WriteText(const TraceEntry& e) {
  FILE* out = gTrace.options.out;
  const std::vector<std::string> unread = Unread(e);
  const std::string mark = MarkOf(e, unread);
  switch (e.part) {
    case TracePart::kStart:
      std::fprintf(out, "      start  (before the first NC line)\n");
      break;
    case TracePart::kEnd:
      std::fprintf(out, "      end    (after the last NC line)\n");
      break;
    default:
      std::fprintf(out, "%-1s%5ld  %s\n", mark.c_str(), static_cast<long>(e.line),
                   Shown(e.text).c_str());
      break;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  if (e.part == TracePart::kContinuation) {
    rows.emplace_back("cont.:", "continues line " + std::to_string(e.of));
  }
  for (const std::string& ahead : e.aheadComments) rows.emplace_back("comment:", ahead);
  if (e.comm == 3) {
    rows.emplace_back("ignored:", "comm 3, the whole line");
  } else if (e.comm != 0) {
    rows.emplace_back("comment:", Shown(e.comment) + "  (comm " + std::to_string(e.comm) + ")");
  }
  for (const TraceWord& w : e.words) {
    if (w.settings.empty()) {
      rows.emplace_back(Shown(w.text), w.note);
      continue;
    }
    std::string text = "->";
    for (size_t i = 0; i < w.settings.size(); ++i) {
      text += (i == 0 ? " " : ", ") + SettingText(w.settings[i]);
    }
    rows.emplace_back(Shown(w.text), text);
  }
  if (!unread.empty()) {
    std::string text;
    for (const std::string& u : unread) text += (text.empty() ? "" : " ") + Shown(u);
    rows.emplace_back("unread:", text);
  }
  if (e.scans > 0) {
    std::string text = std::to_string(e.scannedLines) + " lines parsed ahead";
    if (e.scans > 1) text += " in " + std::to_string(e.scans) + " scans";
    if (!e.scanPostblocks.empty()) {
      text += " (";
      for (size_t i = 0; i < e.scanPostblocks.size(); ++i) {
        text += (i == 0 ? "" : " ") + e.scanPostblocks[i];
      }
      text += ")";
    }
    rows.emplace_back("scan:", text);
  }
  if (!e.next.empty()) {
    std::string text;
    for (const auto& [name, value] : e.next) {
      text += (text.empty() ? "" : ", ") + name + " = " + Number(value);
    }
    rows.emplace_back("next:", text);
  }
  if (!e.postblocks.empty()) rows.emplace_back("ran:", PostblockText(e.postblocks));
  for (const TraceRecord& r : e.records) rows.emplace_back("nci:", RecordText(r));
  if (e.stopped != kExitNormal) {
    rows.emplace_back("stopped:", e.stopped == kExitBreak ? "the run was broken off here"
                                                          : "the run ended with an error here");
  }

  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  for (const auto& [label, text] : rows) {
    std::fprintf(out, "          %-*s %s\n", static_cast<int>(width), label.c_str(), text.c_str());
  }
}

// ---- JSON ----

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (u < 0x20 || u >= 0x7f) {
      // Bytes above ASCII as the Latin-1 characters they are: the NC file names no encoding.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string JsonNumber(double value) {
  return std::isfinite(value) ? Number(value) : "null";
}

// A record field: the number it writes, or its text when it is none (the comment, a tool name).
std::string JsonField(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data(), end, value);
  if (r.ec == std::errc{} && r.ptr == end && !text.empty()) return JsonNumber(value);
  return JsonString(text);
}

void WriteJson(const TraceEntry& e) {
  static constexpr const char* kParts[] = {"start", "block", "continuation", "end"};
  const std::vector<std::string> unread = Unread(e);
  std::string j = "{\"part\":";
  j += JsonString(kParts[static_cast<size_t>(e.part)]);
  j += ",\"line\":" + std::to_string(e.line);
  if (e.part == TracePart::kContinuation) j += ",\"of\":" + std::to_string(e.of);
  if (e.part == TracePart::kBlock || e.part == TracePart::kContinuation) {
    j += ",\"text\":" + JsonString(e.text);
    j += ",\"mark\":" + JsonString(MarkOf(e, unread));
  }
  if (e.parsed) j += ",\"code\":" + JsonString(e.code);
  if (!e.aheadComments.empty()) {
    j += ",\"comments\":[";
    for (size_t i = 0; i < e.aheadComments.size(); ++i) {
      j += (i == 0 ? "" : ",") + JsonString(e.aheadComments[i]);
    }
    j += "]";
  }
  if (e.comm != 0) {
    j += ",\"comm\":" + std::to_string(e.comm) + ",\"comment\":" + JsonString(e.comment);
  }
  j += ",\"words\":[";
  for (size_t i = 0; i < e.words.size(); ++i) {
    const TraceWord& w = e.words[i];
    j += i == 0 ? "{" : ",{";
    j += "\"text\":" + JsonString(w.text) + ",\"at\":" + std::to_string(w.at);
    if (!w.note.empty()) j += ",\"note\":" + JsonString(w.note);
    j += ",\"set\":[";
    for (size_t k = 0; k < w.settings.size(); ++k) {
      const TraceSetting& s = w.settings[k];
      j += k == 0 ? "{" : ",{";
      if (!s.queued.empty()) {
        j += "\"queued\":" + JsonString(s.queued);
      } else {
        j += "\"var\":" + JsonString(s.variable) + ",\"value\":" + JsonNumber(s.value) +
             ",\"was\":" + JsonNumber(s.was);
        if (s.added) j += ",\"added\":\"incremental\"";
        if (s.guide != 0)
          j += std::string(",\"guide\":") + (s.guide == 1 ? "\"lower\"" : "\"upper\"");
      }
      j += "}";
    }
    j += "]}";
  }
  j += "],\"unread\":[";
  for (size_t i = 0; i < unread.size(); ++i) j += (i == 0 ? "" : ",") + JsonString(unread[i]);
  j += "]";
  if (e.scans > 0) {
    j += ",\"scan\":{\"scans\":" + std::to_string(e.scans) +
         ",\"lines\":" + std::to_string(e.scannedLines) + ",\"postblocks\":[";
    for (size_t i = 0; i < e.scanPostblocks.size(); ++i) {
      j += (i == 0 ? "" : ",") + JsonString(e.scanPostblocks[i]);
    }
    j += "]}";
  }
  if (!e.nextLine.empty() || !e.next.empty()) {
    j += ",\"next\":{";
    for (size_t i = 0; i < e.next.size(); ++i) {
      j += (i == 0 ? "" : ",") + JsonString(e.next[i].first) + ":" + JsonNumber(e.next[i].second);
    }
    j += "}";
  }
  j += ",\"ran\":[";
  for (size_t i = 0; i < e.postblocks.size(); ++i) {
    j += (i == 0 ? "{" : ",{") + std::string("\"name\":") + JsonString(e.postblocks[i].first) +
         ",\"depth\":" + std::to_string(e.postblocks[i].second) + "}";
  }
  j += "],\"records\":[";
  for (size_t i = 0; i < e.records.size(); ++i) {
    const TraceRecord& r = e.records[i];
    j +=
        (i == 0 ? "{" : ",{") + std::string("\"code\":") + std::to_string(r.code) + ",\"fields\":[";
    for (size_t k = 0; k < r.names.size(); ++k) {
      j += (k == 0 ? "[" : ",[") + JsonString(r.names[k]) + "," + JsonField(r.values[k]) + "]";
    }
    j += "]}";
  }
  j += "]";
  if (e.stopped != kExitNormal) {
    j += std::string(",\"stopped\":") + (e.stopped == kExitBreak ? "\"break\"" : "\"error\"");
  }
  j += "}\n";
  std::fputs(j.c_str(), gTrace.options.out);
}

// ---- entries ----

void Flush() {
  TraceState& t = gTrace;
  if (!t.open) return;
  t.open = false;
  // Once the account cannot be written (a pipe closed early), the run goes on without it.
  if (std::ferror(t.options.out) != 0) return;
  if (!Shows(t.entry)) return;
  const TraceEntry& e = t.entry;
  if (e.part == TracePart::kEnd && e.postblocks.empty() && e.records.empty() &&
      e.stopped == kExitNormal) {
    return;  // nothing happened after the last line
  }
  std::sort(t.entry.words.begin(), t.entry.words.end(),
            [](const TraceWord& a, const TraceWord& b) { return a.at < b.at; });
  if (t.options.beforeWrite != nullptr) t.options.beforeWrite();
  if (t.options.json) {
    WriteJson(t.entry);
  } else {
    WriteText(t.entry);
  }
  if (std::ferror(t.options.out) != 0 && t.writeError == 0) t.writeError = errno != 0 ? errno : EIO;
}

TraceEntry& Entry() {
  TraceState& t = gTrace;
  if (!t.open) {
    t.entry = TraceEntry{};
    t.open = true;
  }
  return t.entry;
}

void Open(TracePart part) {
  Flush();
  TraceEntry& e = Entry();
  e.part = part;
}

TraceSetting Setting(int16_t v, double value, double was) {
  TraceSetting s;
  s.variable = VariableName(v);
  s.value = value;
  s.was = was;
  return s;
}

bool Scanning() {
  return gTrace.scanDepth > 0;
}

// The word of the code part at [at, end), created on first use; words of several entries at one
// place (X read into x and into xword) share it.
TraceWord& WordAt(int at, int end) {
  TraceEntry& e = Entry();
  for (TraceWord& w : e.words) {
    if (w.at == at && w.end == end) return w;
  }
  TraceWord& w = e.words.emplace_back();
  w.at = at;
  w.end = end;
  const int length = static_cast<int>(e.code.size());
  const int from = std::clamp(at, 0, length);
  w.text = e.code.substr(static_cast<size_t>(from),
                         static_cast<size_t>(std::clamp(end, from, length) - from));
  return w;
}

// Where text `text` stands in the code part as the entry's own: at `at` when it stands there,
// else its first place that no word covers yet.
int PlaceOf(const std::string& text, int at) {
  const std::string& code = Entry().code;
  if (at >= 0 && code.compare(static_cast<size_t>(at), text.size(), text) == 0) return at;
  for (size_t p = code.find(text); p != std::string::npos; p = code.find(text, p + 1)) {
    const auto place = static_cast<int>(p);
    const bool covered =
        std::any_of(Entry().words.begin(), Entry().words.end(),
                    [&](const TraceWord& w) { return place < w.end && place + 1 > w.at; });
    if (!covered) return place;
  }
  return at;
}

// A text found only inside a longer one: a note at the place of that longer text.
void NotOwn(const char* text, int t, const char* line) {
  const std::string longer = CoveringText(t, line);
  const std::string& code = Entry().code;
  const size_t within = longer.empty() ? std::string::npos : code.find(longer);
  int at = within == std::string::npos ? 0 : static_cast<int>(within);
  if (within != std::string::npos) at += static_cast<int>(longer.find(text));
  TraceWord& w = WordAt(at, at);  // an empty word: covers nothing
  w.text = text;
  w.note = longer.empty() ? "not own" : "in " + longer + ": not own";
}

// ---- hooks ----

void OnBlockLine(bool continuation) {
  TraceState& t = gTrace;
  const int32_t line = CurrentLineNumber();
  Open(continuation ? TracePart::kContinuation : TracePart::kBlock);
  TraceEntry& e = Entry();
  e.line = line;
  e.text = gNcReader.held;
  if (continuation) {
    e.of = t.blockLine;
  } else {
    t.blockLine = line;
  }
  t.lastLine = std::max(t.lastLine, line);
}

void OnComment(int comm, const char* comment) {
  if (Scanning()) return;
  TraceEntry& e = Entry();
  if (e.part == TracePart::kStart) {
    // The search for the first line of code reads ahead; the loop reads those lines again.
    e.aheadComments.push_back("line " + std::to_string(CurrentLineNumber()) + ": " +
                              (comm == 3
                                   ? "ignored (comm 3)"
                                   : Shown(comment) + "  (comm " + std::to_string(comm) + ")"));
    return;
  }
  e.comm = comm;
  e.comment = comment;
}

void OnParseStart(const char* line) {
  if (Scanning()) {
    ++Entry().scannedLines;
    return;
  }
  TraceEntry& e = Entry();
  e.parsed = true;
  e.code = line;
}

void OnPatternWord(int16_t entry, const char* line, int numberAt, double was, double value,
                   bool added) {
  if (Scanning()) return;
  const PatternAddress& pa = gPost.patterns[entry];
  const int start = numberAt - static_cast<int>(std::strlen(pa.pattern));
  TraceWord& w = WordAt(start, NumberEnd(line, numberAt));
  TraceSetting& s = w.settings.emplace_back(Setting(pa.variableIndex, value, was));
  s.added = added;
}

void OnPatternNoValue(int16_t entry, const char* line) {
  if (Scanning()) return;
  const PatternAddress& pa = gPost.patterns[entry];
  const int t = gNcReader.match.patternText[entry];
  int at = IndexOf(pa.pattern, line);
  if (!IsOwnMatch(pa.pattern, line, at)) {
    NotOwn(pa.pattern, t, line);
    return;
  }
  at = PlaceOf(pa.pattern, at);
  const int after = at + static_cast<int>(std::strlen(pa.pattern));
  TraceWord& w = WordAt(at, after);
  w.note = "no value for " + VariableName(pa.variableIndex) +
           (NumberEnd(line, after) == after ? " (no number)" : "");
}

void OnStringText(int16_t entry, const char* /*line*/, int at, double was) {
  if (Scanning()) return;
  const StringTableEntry& se = gPost.stringTable[entry];
  const int length = static_cast<int>(std::strlen(se.text));
  const int place = PlaceOf(se.text, at);
  TraceWord& w = WordAt(place, place + length);
  w.settings.push_back(Setting(se.variableIndex, se.number, was));
}

void OnStringNotOwn(int16_t entry, const char* line) {
  if (Scanning()) return;
  NotOwn(gPost.stringTable[entry].text, gNcReader.match.stringText[entry], line);
}

void OnUserNotOwn(int16_t entry, const char* line) {
  if (Scanning()) return;
  NotOwn(gPost.userTable[entry].text, gNcReader.match.userText[entry], line);
}

void OnUserQueued(int16_t entry, const char* /*line*/, int at) {
  if (Scanning()) return;
  const UserTableEntry& ue = gPost.userTable[entry];
  const int length = static_cast<int>(std::strlen(ue.text));
  const int place = PlaceOf(ue.text, at);
  TraceWord& w = WordAt(place, place + length);
  TraceSetting s;
  s.queued = PostblockName(ue.postblockIndex);
  w.settings.push_back(s);
}

// A guide word: found again in its guide's words (the part is the start of the code part for the
// lower guide, its end for the upper one), by the variable's patterns, else its string texts.
void OnGuideValue(int16_t v, int part, const char* words, double was, double value) {
  if (Scanning()) return;
  const std::string& code = Entry().code;
  const std::string text = words;
  const int offset =
      part == 2 ? static_cast<int>(code.size() - std::min(code.size(), text.size())) : 0;
  int at = -1, end = -1;
  for (int e = 0; e < gPost.patternCount; ++e) {
    const PatternAddress& pa = gPost.patterns[e];
    if (pa.variableIndex != v || pa.pattern[0] == '\0') continue;
    const size_t p = text.find(pa.pattern);
    if (p == std::string::npos) continue;
    at = static_cast<int>(p);
    end = NumberEnd(text, at + static_cast<int>(std::strlen(pa.pattern)));
  }
  if (at < 0) {
    for (int e = 0; e < gPost.Strtblsiz; ++e) {
      const StringTableEntry& se = gPost.stringTable[e];
      if (se.variableIndex != v || se.text[0] == '\0') continue;
      const size_t p = text.find(se.text);
      if (p == std::string::npos) continue;
      at = static_cast<int>(p);
      end = at + static_cast<int>(std::strlen(se.text));
    }
  }
  if (at < 0) at = end = 0;
  TraceWord& w = WordAt(offset + at, offset + end);
  w.settings.emplace_back(Setting(v, value, was)).guide = part;
}

void OnLookAhead(const char* line, unsigned found) {
  if (Scanning()) return;
  TraceEntry& e = Entry();
  e.nextLine = line;
  e.next.clear();
  for (size_t k = 0; k < std::size(kLookAheadDestinations); ++k) {
    if ((found & (1u << k)) == 0) continue;
    const NumericVariable v = kLookAheadDestinations[k];
    e.next.emplace_back(VariableName(v), gPost.VR[v]);
  }
}

void OnPostblock(int16_t n, int depth) {
  TraceEntry& e = Entry();
  const std::string name = PostblockName(n);
  if (Scanning()) {
    if (std::find(e.scanPostblocks.begin(), e.scanPostblocks.end(), name) ==
        e.scanPostblocks.end()) {
      e.scanPostblocks.push_back(name);
    }
    return;
  }
  e.postblocks.emplace_back(name, depth);
}

void OnScan(bool begins) {
  TraceState& t = gTrace;
  if (begins) {
    if (t.scanDepth++ == 0) ++Entry().scans;
  } else if (t.scanDepth > 0) {
    --t.scanDepth;
  }
}

// The field's name for each value of the parameter line, by the record's layout: literals name
// nothing, a plane field the axis it writes ("-y" mirrored), a comment is the rest of the line.
void NameFields(const NciRecordLayout& layout, const std::string& line, TraceRecord& r) {
  size_t at = 0;
  const auto next = [&]() -> std::string {
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t end = std::min(line.find(' ', at), line.size());
    std::string word = line.substr(at, end - at);
    at = end;
    return word;
  };
  for (const NciField& f : layout.fields) {
    std::string name;
    switch (f.kind) {
      case NciFieldKind::kLiteral:
        for (const char* c = f.literal; *c != '\0'; ++c) {
          if (*c != ' ' && (c[1] == ' ' || c[1] == '\0')) next();
        }
        continue;
      case NciFieldKind::kText:
        r.names.emplace_back("text");
        r.values.push_back(line);
        return;
      case NciFieldKind::kFlagDigits:
        name = "flags";
        break;
      case NciFieldKind::kToolName:
        name = "tool";
        break;
      case NciFieldKind::kPlaneFirst:
      case NciFieldKind::kPlaneSecond:
      case NciFieldKind::kPlaneDepth:
      case NciFieldKind::kPlaneDepthMirrored: {
        const double plane = std::trunc(gPost.VR[f.selector]);
        if (!(plane == 0.0 || plane == 1.0 || plane == 2.0)) continue;
        const int role = f.kind == NciFieldKind::kPlaneFirst    ? 0
                         : f.kind == NciFieldKind::kPlaneSecond ? 1
                                                                : 2;
        const auto axis =
            static_cast<int16_t>(f.variable + kNciPlaneAxes[static_cast<int>(plane)][role]);
        name = VariableName(axis);
        if (f.kind == NciFieldKind::kPlaneDepthMirrored && plane == 2.0) name = "-" + name;
        break;
      }
      default:
        name = VariableName(f.variable);
        break;
    }
    r.names.push_back(name);
    r.values.push_back(next());
  }
}

void OnRecord(int kind, int32_t code) {
  TraceEntry& e = Entry();
  TraceRecord& r = e.records.emplace_back();
  r.code = code;
  if (kind >= 0 && kind < static_cast<int>(NciRecordKind::kCount)) {
    NameFields(NciLayout(static_cast<NciRecordKind>(kind)), gOutputLine.text, r);
  }
}

void OnLoopEnded() {
  Open(TracePart::kEnd);
}

constexpr TraceHooks kHooks = {
    .blockLine = OnBlockLine,
    .comment = OnComment,
    .parseStart = OnParseStart,
    .patternWord = OnPatternWord,
    .patternNoValue = OnPatternNoValue,
    .stringText = OnStringText,
    .stringNotOwn = OnStringNotOwn,
    .userNotOwn = OnUserNotOwn,
    .guideValue = OnGuideValue,
    .userQueued = OnUserQueued,
    .lookAhead = OnLookAhead,
    .postblock = OnPostblock,
    .scan = OnScan,
    .record = OnRecord,
    .loopEnded = OnLoopEnded,
};

}  // namespace

void StartTrace(const TraceOptions& options) {
  gTrace = TraceState{};
  gTrace.options = options;
  gTraceHooks = &kHooks;
}

int FinishTrace(int16_t exitCode) {
  TraceState& t = gTrace;
  gTraceHooks = nullptr;
  if (exitCode != kExitNormal) Entry().stopped = exitCode;
  Flush();
  if (t.writeError == 0 && std::fflush(t.options.out) != 0) t.writeError = errno != 0 ? errno : EIO;
  const int error = t.writeError;
  gTrace = TraceState{};
  return error;
}

bool ParseLineRange(const std::string& text, int32_t& first, int32_t& last) {
  const size_t dash = text.find('-');
  const auto number = [](const std::string& s, int32_t& value) {
    if (s.empty()) return false;
    const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc{} && r.ptr == s.data() + s.size() && value >= 0;
  };
  if (dash == std::string::npos) {
    if (!number(text, first)) return false;
    last = first;
    return true;
  }
  const std::string a = text.substr(0, dash), b = text.substr(dash + 1);
  if (a.empty() && b.empty()) return false;
  first = 1;
  last = INT32_MAX;
  if (!a.empty() && !number(a, first)) return false;
  if (!b.empty() && !number(b, last)) return false;
  return first <= last;
}

}  // namespace wirerev
