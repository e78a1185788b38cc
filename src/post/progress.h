// Progress marks of a run on the host: a header that names the post, and a mark every 2 seconds
// unless the post asks for speed (fastmode 1). The clock and the mark count are the console's.
#pragma once

namespace wirerev {

// kMsgProcessingWithPost, the post's base name and three marks, on the host.
void ShowProgressHeader();
// One progress mark when at least 2 seconds passed since the last one (never with fastmode 1);
// the 31st mark of a screen clears it and shows the header again.
void ProgressTick();

}  // namespace wirerev
