// A toolpath that is drawn without being held: its source runs the whole toolpath through a sink
// as often as a drawing needs (once to measure it, once to draw it), and the drawing's text goes
// out piece by piece, the groups drawn side by side kept in spools until their turn.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "nci/toolpath.h"

namespace wirerev {

// Where a drawing's text goes.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Put(std::string_view text) = 0;
};

class StringSink : public TextSink {
 public:
  void Put(std::string_view text) override { text_ += text; }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Text kept for later: in memory up to kSpoolInMemory bytes, then in an unnamed temporary file,
// so that its memory stays bounded however much is put in it.
class Spool : public TextSink {
 public:
  static constexpr size_t kSpoolInMemory = size_t{256} << 10;

  Spool() = default;
  ~Spool() override;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void Put(std::string_view text) override;
  bool empty() const { return memory_.empty() && file_ == nullptr; }
  // Everything put, in order, to `out`; false with `error` when the temporary file failed.
  bool CopyTo(TextSink& out, std::string& error);

 private:
  std::string memory_;
  std::FILE* file_ = nullptr;
  int failure_ = 0;  // the errno of the temporary file's first failure
};

// Runs the whole toolpath through `sink` (null: the totals alone) and sets `totals`; false with
// `error` ("part.nci:12: what is wrong") when it cannot.
using ToolpathSource =
    std::function<bool(ToolpathSink* sink, ToolpathTotals& totals, std::string& error)>;

// The toolpath of the NCI file `nciPath`, read again at each run.
ToolpathSource NciFileSource(const std::string& nciPath);

// A toolpath held in memory (`path` must outlive the source).
ToolpathSource MemorySource(const Toolpath& path);

}  // namespace wirerev
