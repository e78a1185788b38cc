// Toolpath sources and spools.
#include "nci/toolpath_stream.h"

#include <cerrno>
#include <cstring>

namespace wirerev {

namespace {

// The errno of a failure, EIO where the call that failed left none.
int Failure() {
  return errno != 0 ? errno : EIO;
}

}  // namespace

Spool::~Spool() {
  if (file_ != nullptr) std::fclose(file_);
}

// Text gathers in memory_ until the total passes kSpoolInMemory (262144 bytes); a put that lands
// exactly on the limit stays in memory. Once file_ is open, later text goes straight to it. After
// a failure further puts are dropped, and CopyTo reports the errno kept here.
void Spool::Put(std::string_view text) {
  if (failure_ != 0) return;
  if (file_ == nullptr) {
    memory_ += text;
    if (memory_.size() <= kSpoolInMemory) return;
    errno = 0;
    file_ = std::tmpfile();
    if (file_ == nullptr) {
      failure_ = Failure();
      return;
    }
    // memory_ already includes the new text, so writing the whole of it starts the file with
    // everything put so far, in order.
    text = memory_;
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failure_ = Failure();
  // The swap gives the buffer's memory back, which clear() need not do. It must follow the write,
  // because text may still point into memory_.
  if (!memory_.empty()) std::string().swap(memory_);
}

bool Spool::CopyTo(TextSink& out, std::string& error) {
  if (failure_ == 0 && file_ != nullptr) {
    errno = 0;
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
      failure_ = Failure();
    } else {
      char chunk[65536];
      size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) out.Put({chunk, n});
      // fread returns 0 at the end of the file and on an error alike, so only ferror tells them
      // apart; by then out may already hold part of the text.
      if (std::ferror(file_) != 0) failure_ = Failure();
    }
  } else if (failure_ == 0) {
    out.Put(memory_);
  }
  if (failure_ == 0) return true;
  error = std::string("cannot keep the drawing in a temporary file: ") + std::strerror(failure_);
  return false;
}

ToolpathSource NciFileSource(const std::string& nciPath) {
  return [nciPath](ToolpathSink* sink, ToolpathTotals& totals, std::string& error) {
    std::FILE* file = std::fopen(nciPath.c_str(), "rb");
    if (file == nullptr) {
      error = nciPath + ": cannot read it: " + std::strerror(errno);
      return false;
    }
    NciRecordReader reader(file);
    ToolpathBuilder builder(sink);
    NciRecord record;
    while (reader.Next(record)) builder.Record(record);
    std::fclose(file);
    if (!reader.ok()) {
      error = nciPath + (reader.errorLine() > 0 ? ":" + std::to_string(reader.errorLine()) : "") +
              ": " + reader.error();
      return false;
    }
    // Reached only when the whole file was read: after a read error totals stays untouched,
    // although sink may already have received pieces.
    totals = builder.Finish();
    return true;
  };
}

ToolpathSource MemorySource(const Toolpath& path) {
  return [&path](ToolpathSink* sink, ToolpathTotals& totals, std::string&) {
    if (sink != nullptr) {
      // The sink takes its pieces by rvalue and may empty them, so it gets copies and path stays
      // whole for the next run.
      for (const PathSegment& s : path.segments) sink->Segment(PathSegment(s));
      for (const PathMarker& m : path.markers) sink->Marker(PathMarker(m));
      for (const auto& link : path.guideLinks) sink->Link(link);
    }
    totals = path;
    return true;
  };
}

}  // namespace wirerev
