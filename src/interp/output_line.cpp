// Output items and the output line: rendering and modality of numeric items, string items and
// their selections, the commands among the variables without a format, writing a finished line to
// its channel, the leader and the debugging annotations.
#include "interp/output_line.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/console.h"
#include "base/fatal.h"
#include "base/message_ids.h"
#include "base/string_utils.h"
#include "files/run_files.h"
#include "files/run_output.h"
#include "files/side_files.h"
#include "interp/executor.h"
#include "interp/formula_evaluator.h"
#include "interp/function_library.h"
#include "interp/number_format.h"
#include "nci/nci_writer.h"
#include "post/post_tables.h"
#include "post/tokens.h"

namespace wirerev {

OutputLine gOutputLine;

namespace {

constexpr size_t kAnnotatedLength = 253;  // room the annotations leave in the line
constexpr double kSelectorChange = 1e-5;
constexpr int kGeneralDigits = 12;   // "~" items while bug4 is negative
constexpr int16_t kNamedFormat = 1;  // format 1 without letters shows a variable by its name

using Separator = char[kSpacesMax + 1];

// The characters in the line; a debug build checks that every writer kept the count.
size_t UsedLength() {
  assert(gOutputLine.length == std::strlen(gOutputLine.text));
  return gOutputLine.length;
}

// Appends `text` (`length` characters) as far as the line stays within `limit` characters.
bool AppendLimited(const char* text, size_t length, size_t limit) {
  char* line = gOutputLine.text;
  const size_t used = UsedLength();
  const size_t room = limit > used ? limit - used : 0;
  const size_t taken = std::min(length, room);
  std::memcpy(line + used, text, taken);
  line[used + taken] = '\0';
  gOutputLine.length = used + taken;
  return taken == length;
}

bool Append(const char* text) {
  return AppendLimited(text, std::strlen(text), kOutputLineLength);
}

void AppendBlanks(size_t count, size_t limit) {
  char* line = gOutputLine.text;
  const size_t used = UsedLength();
  const size_t room = limit > used ? limit - used : 0;
  const size_t taken = std::min(count, room);
  std::memset(line + used, ' ', taken);
  line[used + taken] = '\0';
  gOutputLine.length = used + taken;
}

bool LineIsEmpty() {
  return gOutputLine.text[0] == '\0';
}

// The blanks between items: round(spaces) of them, rebuilt for every item.
void BuildSeparator(Separator& separator) {
  const int32_t blanks = RoundHalfAway(gPost.VR[kSpaces]);
  if (blanks < 0 || blanks > kSpacesMax) StopAtPostLine(kMsgSpacesOutOfRange);
  std::memset(separator, ' ', static_cast<size_t>(blanks));
  separator[blanks] = '\0';
}

const PostFormat& Format(int16_t number) {
  return gPost.formats[number >= 0 && number < kFormatCount ? number : 0];
}

// When an item's previous value is brought up to date: when the line is written, at once, or not
// at all. `alwaysDeferred` is the grave accent modifier; `plainOrForced` the items that no_updprv
// 1 defers and 2 leaves alone; `neverImmediate` the items that never update at once.
void UpdatePrevious(int16_t v, bool alwaysDeferred, bool plainOrForced, bool neverImmediate) {
  const int32_t m = TruncateToInt(gPost.VR[kNoUpdprv]);
  if (gOutputLine.deferred.count < kDeferredUpdateCapacity && m != 2 &&
      (alwaysDeferred || (m == 1 && plainOrForced))) {
    gOutputLine.deferred.variables[gOutputLine.deferred.count++] = v;
  } else if (!neverImmediate && (m == 0 || !plainOrForced)) {
    gPost.VP[v] = gPost.VR[v];
  }
}

// The variables without a format that are commands: true when v was one and nothing is written.
bool RunCommandVariable(int16_t v) {
  switch (v) {
    case kEx:
      gExecutor.exitFlag = true;
      return true;
    case kExitpost:
      AbortRun();
    case kTooltable:
      if (std::strcmp(gConsole.errorContext, "psof") == 0) return true;
      return false;
    default:
      return RunSideFileCommand(v, gNumberFormat.byteMode);
  }
}

// progname: the NCI output's base name, upper case for good once progname's value is 1.
void ProgramNameText(const Separator& separator, char* text) {
  if (gPost.VR[kProgname] == 1.0) {
    for (char* c = gFiles.progname; *c != '\0'; ++c) {
      if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - ('a' - 'A'));
    }
  }
  text[0] = '\0';
  if (LineIsEmpty()) CopyText(text, kFormatTextSize, separator);
  AppendText(text, kFormatTextSize, gFiles.progname);
}

// The value in general notation with 12 significant digits, independent of the locale.
void GeneralText(double value, char* text) {
  const std::to_chars_result result = std::to_chars(text, text + kFormatTextSize - 1, value,
                                                    std::chars_format::general, kGeneralDigits);
  *(result.ec == std::errc{} ? result.ptr : text) = '\0';
}

// The output modality: whether an item that no modifier forces is written.
bool ModalityWrites(int16_t v, int16_t valueMode, int16_t nFlag, double diff) {
  const double current = gPost.VR[v];
  if (valueMode == kValueIncremental && diff != 0.0) return true;
  if (valueMode == kValueNonZero && current != 0.0) return true;
  if (v == kN) return gPost.VR[kOmitseq] == 0.0;
  if (nFlag != 0) return true;
  return valueMode == kValuePlain && current != gPost.VP[v];
}

double NcLineCount() {
  return gOutputLine.ncLineCounter != nullptr ? *gOutputLine.ncLineCounter : 0.0;
}

}  // namespace

static_assert(kNciLineLength == kOutputLineLength);

void ConnectNciWriter() {
  gNciSink = NciRecordSink{
      .current = &gPost.VR,
      .previous = &gPost.VP,
      .variableName = [](int16_t v) -> const char* { return gPost.varName[v]; },
      .stringValue = [](int16_t s) -> const char* { return gPost.strValue[s]; },
      .setLine =
          [](const char* text, size_t length) {
            ClearOutputLine();
            std::memcpy(gOutputLine.text, text, length);
            gOutputLine.text[length] = '\0';
            gOutputLine.length = length;
          },
      .writeLine =
          [] {
            gOutputLine.itemCount = kAlwaysWrite;
            WriteOutputLine();
          },
  };
}

void ClearOutputLine() {
  gOutputLine.text[0] = '\0';
  gOutputLine.length = 0;
  gOutputLine.itemCount = 0;
  gOutputLine.sequenceMark = 0;
  gOutputLine.deferred.count = 0;
}

void RemeasureOutputLine() {
  gOutputLine.length = std::strlen(gOutputLine.text);
}

bool AppendToOutputLine(const char* text) {
  return Append(text);
}

void OutputVariableItem(int16_t v, int16_t idtyp) {
  if (v == kE) return;  // the executor ends the line for it
  Separator separator;
  BuildSeparator(separator);

  int16_t force = 0;
  char text[kFormatTextSize] = "";
  int16_t byteCount = 0;
  double diff = 0.0;
  int16_t renderedFlag = 0;
  int16_t formatInUse = gPost.fmtno[v];
  int32_t scratch = 0;
  if (formatInUse == 0) {
    force = 1;
    if (RunCommandVariable(v)) return;
    if (v == kProgname) ProgramNameText(separator, text);
  } else if (idtyp == kIdTildeNumeric) {
    // The value goes out through dum, so that v itself is neither evaluated nor rounded.
    gPost.VR[kDum] = gPost.VR[v];
    if (gPost.VR[kBug4] < 0.0) {
      GeneralText(gPost.VR[v], text);
      formatInUse = kNamedFormat;
    } else {
      EvaluateFormula(kDum, kDum, idtyp, scratch);
      gPost.fmtno[kDum] = gPost.fmtno[v];
      FormatVariable(idtyp, kDum, text, byteCount, diff, renderedFlag);
    }
  } else if (idtyp == kIdPrevious) {
    FormatVariable(idtyp, v, text, byteCount, diff, renderedFlag);
  } else {
    EvaluateFormula(v, v, idtyp, scratch);
    FormatVariable(idtyp, v, text, byteCount, diff, renderedFlag);
  }
  if (idtyp == kIdAtItem) return;

  if (idtyp == kIdPrevious || idtyp == kIdForcedNumeric || idtyp == kIdTildeNumeric) force = 1;
  if (idtyp == kIdUpdateOnly) force = -1;

  const PostFormat& format = Format(formatInUse);
  const int16_t valueMode = idtyp == kIdPrevious ? int16_t{kValuePlain} : format.valueMode;
  int16_t nFlag = format.nFlag;

  // The address letters, after the separator unless the line is still empty. A variable shown by
  // its name is always written.
  char label[kSpacesMax + kNameSize + kLettersSize + 2] = "";
  const char* letters = gPost.letters[v];
  if (letters[0] != '\0' && !LineIsEmpty()) CopyText(label, separator);
  if (formatInUse == kNamedFormat && letters[0] == '\0') {
    CopyText(label, separator);
    AppendText(label, gPost.varName[v]);
    AppendText(label, " ");
    nFlag = 1;
  } else {
    AppendText(label, letters);
  }

  if (force == 0 && !ModalityWrites(v, valueMode, nFlag, diff)) return;

  if (force != -1) {
    ++gOutputLine.itemCount;
    // A byte-mode rendering is a text too: a zero byte in it ends what the line can hold.
    Append(label);
    Append(text);
  }

  UpdatePrevious(v, idtyp == kIdBackquoteNumeric, idtyp == kIdNumeric || idtyp == kIdForcedNumeric,
                 idtyp == kIdPrevious || idtyp == kIdTildeNumeric || idtyp == kIdBackquoteNumeric);

  if (v == kN) gOutputLine.sequenceMark = 1;
  if (force == 1) ++gOutputLine.itemCount;
}

void OutputStringItem(int16_t s, int16_t idtyp) {
  Separator separator;
  BuildSeparator(separator);
  const StringSelection selection = StringSelect(s);
  if (selection.nFlag == 0 && !selection.changed && idtyp != kIdForcedString &&
      idtyp != kIdTildeString) {
    return;
  }

  char* value = gPost.strValue[s];
  if (!LineIsEmpty() || value[0] != '\0') Append(separator);
  Append(value);
  if (idtyp != kIdQuotedText && idtyp != kIdBackquoteString && value[0] != '\0') {
    ++gOutputLine.itemCount;
  }
  if (s == kScomm) value[0] = '\0';  // a comment goes out once

  if (selection.selector >= 0) {
    UpdatePrevious(selection.selector, idtyp == kIdBackquoteString,
                   idtyp == kIdString || idtyp == kIdForcedString,
                   idtyp == kIdBackquoteString || idtyp == kIdTildeString);
  }
}

StringSelection StringSelect(int16_t r) {
  StringSelection selection;
  const int32_t at = gPost.strFormula[r];
  if (at == 0) return selection;

  // (17, 2) (1, first string of the list) (0, selector), as the declaration compiled it.
  const bool fits = at > 0 && at + 2 < gPost.ptxin;
  const Token head = fits ? gPost.tokens[at] : Token{0, 0};
  const Token first = fits ? gPost.tokens[at + 1] : Token{0, 0};
  const Token selector = fits ? gPost.tokens[at + 2] : Token{0, 0};
  if (!fits || head.idtyp != kIdStringSelect || first.idtyp != kIdString ||
      selector.idtyp != kIdNumeric || first.index < 0 || first.index >= gPost.Sn ||
      selector.index < 0 || selector.index >= gPost.vn) {
    StopWithContext(kMsgDamagedCompiledPost);
  }
  const int16_t f = first.index;
  const int16_t v = selector.index;
  selection.selector = v;
  selection.nFlag = Format(gPost.fmtno[v]).nFlag;

  int32_t scratch = 0;
  EvaluateFormula(v, v, kIdNumeric, scratch);
  const double value = gPost.VR[v];
  const int32_t n = RoundHalfAway(value);
  // The list is the strings from f up to the one before r.
  if (std::isnan(value) || n < 0 || n >= r - f) {
    ConClear();
    ConClearPrompt();
    ConMessage(kMsgTheSelector);
    ConText(gPost.varName[v]);
    ConMessage(kMsgSelectorValue);
    ConReal(value, 1);
    ConNewline();
    ConMessageLine(kMsgSelectorOutsideList);
    FatalWithContext();
  }
  CopyText(gPost.strValue[r], gPost.strValue[f + n]);
  selection.changed = std::fabs(gPost.VR[v] - gPost.VP[v]) >= kSelectorChange;
  return selection;
}

namespace {

// The writing of a line worth writing, apart from the test, so that the many postline ends with
// nothing to write pass through a short call.
[[gnu::noinline]] void WriteFilledLine() {
  if (gPost.VR[kFastmode] != 1.0) LineAnnotations();

  const int16_t channel = CurrentChannel();
  FILE* file = ChannelForLine(channel);
  const size_t length = UsedLength();
  if (double* count = ChannelCount(channel)) *count += static_cast<double>(length);
  if (file != nullptr) PutRunLine(file, gOutputLine.text, length);
  for (int i = gOutputLine.deferred.count - 1; i >= 0; --i) {
    const int16_t v = gOutputLine.deferred.variables[i];
    gPost.VP[v] = gPost.VR[v];
  }
  ClearOutputLine();
}

}  // namespace

bool WriteOutputLine() {
  if (LineIsEmpty() || gOutputLine.itemCount <= gOutputLine.sequenceMark) {
    ClearOutputLine();  // the updates that waited for the line are dropped with it
    return false;
  }
  WriteFilledLine();
  return true;
}

void OutputLeader() {
  const int32_t count = RoundHalfAway(gPost.VR[kNcldr]);
  const auto code = static_cast<uint32_t>(RoundHalfAway(gPost.VR[kLdrcode]));
  const char c = static_cast<char>(code & 0xFFu);
  if (gPost.VR[kBug1] == 2.0) {
    for (int32_t i = 0; i < count; ++i) ConChar(c);
  }
  FILE* nci = gFiles.byKind[kFileNciOutput].stream;
  if (nci == nullptr) return;
  for (int32_t i = 0; i < count; ++i) PutRunOutput(nci, &c, 1);
}

void LineAnnotations() {
  const double bug2 = gPost.VR[kBug2];
  if (bug2 != 0.0) {
    CopyText(gExecutor.lastTraceName, gConsole.errorContext);
    gExecutor.lastTraceChanges = gConsole.contextChanges;
    const int32_t column = RoundHalfAway(std::fabs(bug2));
    const size_t used = UsedLength();
    const size_t target = column > 0 ? static_cast<size_t>(column) : 0;
    size_t blanks = target > used ? target - used : 0;
    if (!gNumberFormat.byteMode) blanks = std::max<size_t>(blanks, 2);
    AppendBlanks(blanks, kAnnotatedLength);
    AppendLimited(gConsole.errorContext, std::strlen(gConsole.errorContext), kAnnotatedLength);
  }
  if (gPost.VR[kBug4] != 0.0) {
    char digits[16] = " ";
    const std::to_chars_result result =
        std::to_chars(digits + 1, digits + sizeof digits - 1, RoundHalfAway(NcLineCount()));
    *result.ptr = '\0';
    Append(digits);
  }
}

}  // namespace wirerev
