// The compiler's two passes over the post definition: pass one collects the names that later
// lines may use before they are declared, pass two compiles everything into the tables and the
// token stream, then the bracket blocks that pass one recorded.
#pragma once

namespace wirerev {

void PassOne();
// Pass two, the bracket blocks, and the reset of eob's previous value.
void PassTwo();

}  // namespace wirerev
