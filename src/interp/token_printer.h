// The one way tokens are shown, by --dump and by the tests: a token as kind:index:name, and a run
// of the token stream as its tokens separated by blanks.
#pragma once

#include <cstdint>
#include <string>

#include "post/tokens.h"

namespace wirerev {

// One token, by its idtyp:
//   0  numeric variable      num:index:name       a "v__" constant: num:index:v__name=value
//   1  string variable       str:index:name       a "s__" literal:  str:index:"text"
//   2  postblock call        call:index:name
//   3, 14, 15                if, while, else
//   4  keyword               kw:index:word
//   5  operator              op:index:word        0 as copy, 6 as neg, 97 as op:97
//   6  previous value        prv:index:name
//   7, 9, 12, 13, 19         num*, num!, num@, num~, num` and :index:name
//   8, 20, 21                str*, str`, str~ and :index:name
//   10, 16  result slot      res:slot, tres:slot
//   11  question             q:number
//   17  fstrsel head         select:2
//   18  quoted text          text:index:'text'
//   9999, 30000              ;  end
//   any other                (idtyp,index)
// A name whose index lies outside its table is "?".
std::string TokenText(Token token);

// A value as the listings show it: the shortest text that reads back as the same double.
std::string NumberText(double value);
// The name of numeric variable i, "?" outside the table.
std::string NumericName(int16_t i);

// Tokens [from, to) of the stream, never past the last one written, separated by blanks.
std::string StreamText(int32_t from, int32_t to);

}  // namespace wirerev
