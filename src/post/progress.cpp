// Progress marks: the console's clock and counts, the post's name and fastmode.
#include "post/progress.h"

#include <ctime>

#include "base/console.h"
#include "post/post_tables.h"

namespace wirerev {

void ShowProgressHeader() {
  ConHostMessage(10025);
  if (gPost.strValue.present()) ConHostText(gPost.strValue[kSnamepst]);
  for (int i = 0; i < 3; ++i) ConHostMessage(10160);
}

void ProgressTick() {
  if (gPost.VR.present() && gPost.VR[kFastmode] == 1.0) return;
  const time_t now = std::time(nullptr);
  if (now - gConsole.lastTick < 2) return;
  ConHostMessage(10160);
  ++gConsole.tickCount;
  gConsole.lastTick = now;
  if (gConsole.tickCount > 30) {
    gConsole.tickCount = 0;
    ConClear();
    ShowProgressHeader();
  }
}

}  // namespace wirerev
