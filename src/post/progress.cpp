// Progress marks: the console's clock and counts, the post's name and fastmode; or the host's
// own progress line when it draws one.
#include "post/progress.h"

#include <ctime>

#include "base/console.h"
#include "base/message_ids.h"
#include "post/post_tables.h"

namespace wirerev {

void ShowProgressHeader() {
  ConHostMessage(kMsgProcessingWithPost);
  if (gPost.strValue.present()) ConHostText(gPost.strValue[kSnamepst]);
  gConsole.hostDrawsProgress = ConReportProgress(/*now=*/true);
  if (gConsole.hostDrawsProgress) return;
  for (int i = 0; i < 3; ++i) ConHostMessage(kMsgProgressMark);
}

void ProgressTick() {
  if (gConsole.hostDrawsProgress) {
    if ((++gConsole.progressCalls & 63) == 0) ConReportProgress(/*now=*/false);
    return;
  }
  if (gPost.VR.present() && gPost.VR[kFastmode] == 1.0) return;
  const time_t now = std::time(nullptr);
  if (now - gConsole.lastTick < 2) return;
  ConHostMessage(kMsgProgressMark);
  ++gConsole.tickCount;
  gConsole.lastTick = now;
  if (gConsole.tickCount > 30) {
    gConsole.tickCount = 0;
    ConClear();
    ShowProgressHeader();
  }
}

}  // namespace wirerev
