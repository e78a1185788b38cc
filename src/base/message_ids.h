// The message numbers: every numbered text the module can show, named once, in ascending order.
// The texts are in messages/wirerev.txt; a text that ends in a blank is followed on its line by
// what it names (a file, a variable, a number).
#pragma once

#include <cstdint>

namespace wirerev {

// ENTRY(name, number) for every message, in ascending order of number. "opens": the text starts
// a line that a name or a number continues; "closes": the text ends a line another one opened.
#define WIREREV_MESSAGES(ENTRY)                                                                    \
  ENTRY(kMsgProductName, 10014)        /* the banner's first word */                               \
  ENTRY(kMsgBannerVersion, 10020)      /* the banner after the product name, before the version */ \
  ENTRY(kMsgProcessingWithPost, 10025) /* opens the progress line; the post's name follows */      \
  ENTRY(kMsgParenWhereValueExpected, 10050)                                                        \
  ENTRY(kMsgOperatorWhereValueExpected, 10052)                                                     \
  ENTRY(kMsgCommaWhereValueExpected, 10054)                                                        \
  ENTRY(kMsgSecondArgumentNeedsComma, 10056)                                                       \
  ENTRY(kMsgArgumentOrBracketNotClosed, 10058)                                                     \
  ENTRY(kMsgFileReadError, 10060) /* reading a file or setting its position */                     \
  ENTRY(kMsgBufferSaveReadError, 10062)                                                            \
  ENTRY(kMsgBufferSaveWriteError, 10064)                                                           \
  ENTRY(kMsgBufferFileError, 10066)        /* a seek, write or close of a buffer file failed */    \
  ENTRY(kMsgCannotOpenFile, 10068)         /* opens; the file's name follows */                    \
  ENTRY(kMsgBufferNumber, 10074)           /* opens; the buffer's number follows */                \
  ENTRY(kMsgBufferNumberOutOfRange, 10075) /* closes kMsgBufferNumber */                           \
  ENTRY(kMsgCannotWriteRecord, 10078) /* opens; the record, kMsgOfBuffer, kMsgBeyondBufferEnd */   \
  ENTRY(kMsgCannotReadRecord, 10080)  /* opens, as kMsgCannotWriteRecord */                        \
  ENTRY(kMsgOfBuffer, 10081)          /* between the record number and the buffer number */        \
  ENTRY(kMsgBeyondBufferEnd, 10082)   /* closes kMsgCannotWriteRecord, kMsgCannotReadRecord */     \
  ENTRY(kMsgBufferRecord, 10088)      /* opens; the record number follows */                       \
  ENTRY(kMsgRecordNumberNotValid, 10089)       /* closes kMsgBufferRecord */                       \
  ENTRY(kMsgFsFormatNumberRange, 10098)        /* opens; the last format number follows */         \
  ENTRY(kMsgFmtFormatNumberRange, 10100)       /* opens; the last format number follows */         \
  ENTRY(kMsgFmtUsesFormat, 10102)              /* opens; the format number follows */              \
  ENTRY(kMsgFormatNotDeclared, 10103)          /* closes kMsgFmtUsesFormat */                      \
  ENTRY(kMsgUnknownFunction, 10110)            /* opens; the name follows */                       \
  ENTRY(kMsgNameBeforeParenNotFunction, 10111) /* closes kMsgUnknownFunction */                    \
  ENTRY(kMsgUnknownName, 10114)                /* opens; the name follows */                       \
  ENTRY(kMsgFqQuestionNumberRange, 10120)      /* opens; the last question number follows */       \
  ENTRY(kMsgTextAndNumberMixed, 10122)         /* opens; the target's name follows */              \
  ENTRY(kMsgDamagedFormulaOperation, 10124)                                                        \
  ENTRY(kMsgDamagedFormulaNoEnd, 10126)                                                            \
  ENTRY(kMsgOperatorExpectedAfterValue, 10128)                                                     \
  ENTRY(kMsgFormatTooManyDigits, 10130)    /* more than three digits in one set */                 \
  ENTRY(kMsgFormatLetterTwice, 10132)      /* more than one of i, d, b, v */                       \
  ENTRY(kMsgIllegalCharacter, 10134)       /* opens; the character follows */                      \
  ENTRY(kMsgNotAllowedInFormat, 10136)     /* closes kMsgIllegalCharacter */                       \
  ENTRY(kMsgNotAllowedInTargetName, 10138) /* closes kMsgIllegalCharacter */                       \
  ENTRY(kMsgEmptyFormula, 10140)                                                                   \
  ENTRY(kMsgNoMemory, 10150)                                                                       \
  ENTRY(kMsgErrorInPostLine, 10158)  /* opens; the post line's number follows */                   \
  ENTRY(kMsgProgressMark, 10160)     /* one mark of the progress line */                           \
  ENTRY(kMsgPostErrorEndsRun, 10162) /* the last line of a post definition error */                \
  ENTRY(kMsgRunEnded, 10163)         /* the last line of a run-time error */                       \
  ENTRY(kMsgErrorIn, 10164)          /* opens; what was running follows */                         \
  ENTRY(kMsgLogNotPositive, 10168)                                                                 \
  ENTRY(kMsgLog10NotPositive, 10169)                                                               \
  ENTRY(kMsgDivisionByZero, 10170)                                                                 \
  ENTRY(kMsgSpacesOutOfRange, 10172)                                                               \
  ENTRY(kMsgNcFilePosition, 10176) /* the NC file's position cannot be read or set */              \
  ENTRY(kMsgCannotOpenTranslationTable, 10178)                                                     \
  ENTRY(kMsgTranslationTableShort, 10182)                                                          \
  ENTRY(kMsgMissingTranslationEntry, 10183) /* opens; the character follows */                     \
  ENTRY(kMsgTranslationValueAbove255, 10186)                                                       \
  ENTRY(kMsgLookAtLine, 10187) /* opens; the line number follows */                                \
  ENTRY(kMsgTranslationValueNegative, 10190)                                                       \
  ENTRY(kMsgAskNcFileName, 10194)           /* the prompt */                                       \
  ENTRY(kMsgAskPostFileName, 10198)         /* the prompt */                                       \
  ENTRY(kMsgCannotOpenInput, 10200)         /* opens; the file's name follows */                   \
  ENTRY(kMsgSubFileOff, 10203)              /* output to the sub file while subprg is 0 */         \
  ENTRY(kMsgAuxFileOff, 10205)              /* output to the aux file while auxprg is 0 */         \
  ENTRY(kMsgExtFileOff, 10207)              /* output to the ext file while extprg is 0 */         \
  ENTRY(kMsgGlobalFormulaTwice, 10214)      /* opens; the variable's name follows */               \
  ENTRY(kMsgInitialValueContradicts, 10216) /* opens; the variable's name follows */               \
  ENTRY(kMsgWholeNumberMissing, 10220)                                                             \
  ENTRY(kMsgStringDeclaredTwice, 10221)   /* opens; the name follows */                            \
  ENTRY(kMsgPostblockDefinedTwice, 10222) /* opens; the name follows */                            \
  ENTRY(kMsgUnknownKeyword, 10224)                                                                 \
  ENTRY(kMsgConditionNotFinished, 10226)                                                           \
  ENTRY(kMsgConditionTooLong, 10228)                                                               \
  ENTRY(kMsgNumberTooLarge, 10240)    /* opens; the variable's name follows */                     \
  ENTRY(kMsgCannotAssignTo, 10242)    /* opens; the name, then kMsgHasGlobalFormula */             \
  ENTRY(kMsgHasGlobalFormula, 10243)  /* after kMsgCannotAssignTo */                               \
  ENTRY(kMsgNotWhileNewglobal, 10244) /* closes kMsgCannotAssignTo's line */                       \
  ENTRY(kMsgNoMemoryForTable, 10250)                                                               \
  ENTRY(kMsgPostblocksTooDeep, 10252) /* opens; the postblock's name follows */                    \
  ENTRY(kMsgPostTooLarge, 10254)      /* the compiled tokens cannot grow */                        \
  ENTRY(kMsgCharacterItemRange, 10264)                                                             \
  ENTRY(kMsgTooManyStrings, 10266)                                                                 \
  ENTRY(kMsgPostblockTableFull, 10268)                                                             \
  ENTRY(kMsgTooManyNumerics, 10270)                                                                \
  ENTRY(kMsgPreviousValueName, 10272) /* opens; the prv_ name, then kMsgIsNotDeclared */           \
  ENTRY(kMsgIsNotDeclared, 10273)     /* closes kMsgPreviousValueName or kMsgQuestion */           \
  ENTRY(kMsgModifierOnString, 10276)                                                               \
  ENTRY(kMsgModifierOnPostblock, 10278)                                                            \
  ENTRY(kMsgTheSelector, 10294)   /* opens; the selector's name, kMsgSelectorValue */              \
  ENTRY(kMsgSelectorValue, 10295) /* between the selector's name and its value */                  \
  ENTRY(kMsgSelectorOutsideList, 10296)                                                            \
  ENTRY(kMsgFstrtblTooLong, 10320)                                                                 \
  ENTRY(kMsgFusertblTooLong, 10322)                                                                \
  ENTRY(kMsgFusertblNoPostblock, 10324) /* opens; the name follows */                              \
  ENTRY(kMsgFusertblPredefined, 10326)                                                             \
  ENTRY(kMsgArctypeRange, 10328)                                                                   \
  ENTRY(kMsgTooManyPatternAddresses, 10330)                                                        \
  ENTRY(kMsgSubprogramCallsTooDeep, 10332)                                                         \
  ENTRY(kMsgNoSuchSubprogram, 10334)                                                               \
  ENTRY(kMsgSubprogramWithoutEnd, 10336)                                                           \
  ENTRY(kMsgNoMainStartText, 10338)                                                                \
  ENTRY(kMsgMainStartNotFound, 10340)                                                              \
  ENTRY(kMsgCstopRange, 10348)                                                                     \
  ENTRY(kMsgCgstopRange, 10350)                                                                    \
  ENTRY(kMsgCendRange, 10352)                                                                      \
  ENTRY(kMsgCstartRange, 10354)                                                                    \
  ENTRY(kMsgThrdCutRange, 10355)                                                                   \
  ENTRY(kMsgMainStartPrompt, 10356) /* the question for the main program's start text */           \
  ENTRY(kMsgMergeIntoItself, 10364)                                                                \
  ENTRY(kMsgQuestion, 10366) /* opens; the question's number follows */                            \
  ENTRY(kMsgNumberMissing, 10368)                                                                  \
  ENTRY(kMsgAsinOutOfRange, 10370)                                                                 \
  ENTRY(kMsgAcosOutOfRange, 10371)                                                                 \
  ENTRY(kMsgSqrtOfNegative, 10372)                                                                 \
  ENTRY(kMsgTanOfRightAngle, 10373)    /* tan of 90 or -90 degrees */                              \
  ENTRY(kMsgRadiusArcClosed, 10383)    /* a warning: start and end coincide, no centre */          \
  ENTRY(kMsgNcLine, 10384)             /* opens; the NC line's number follows */                   \
  ENTRY(kMsgBadPromptReference, 10386) /* opens; the question's number follows */                  \
  ENTRY(kMsgPromptTooLong, 10388)      /* opens; the question's number follows */                  \
  ENTRY(kMsgLookupTableNotDeclared, 10390)                                                         \
  ENTRY(kMsgFormulaTooManyOperations, 10391)                                                       \
  ENTRY(kMsgTextResultTooLate, 10392) /* a text after the first 10 operations */                   \
  ENTRY(kMsgTextIntoNumeric, 10393)                                                                \
  ENTRY(kMsgNumberIntoString, 10394)                                                               \
  ENTRY(kMsgFunctionUnavailable, 10395) /* opens; the function's name follows */                   \
  ENTRY(kMsgFormulaTooManyItems, 10396) /* values, operators, parentheses and commas */            \
  ENTRY(kMsgFormulaEndsBeforeValue, 10397)                                                         \
  ENTRY(kMsgResultPastVariables, 10398) /* opens; the target's name follows */                     \
  ENTRY(kMsgLookupRowNotOnItsLine, 10400)                                                          \
  ENTRY(kMsgLookupRowCount, 10401) /* negative, or all tables beyond 32767 rows */                 \
  ENTRY(kMsgFbufArgumentsMissing, 10402)                                                           \
  ENTRY(kMsgFbufWidthRange, 10403)                                                                 \
  ENTRY(kMsgNegativeEntryCount, 10404)                                                             \
  ENTRY(kMsgNot16Bit, 10405)            /* a number outside -32768 to 32767 */                     \
  ENTRY(kMsgPostblockTargetKind, 10410) /* an assignment target that cannot take a formula */      \
  ENTRY(kMsgQuestionItemRange, 10411)   /* a question item other than q1 to q20 */                 \
  ENTRY(kMsgNotANumber, 10420)          /* opens; the variable's name follows */                   \
  ENTRY(kMsgSideFileOnRunFile, 10421)   /* opens; the file's name follows */                       \
  ENTRY(kMsgOperandNotVariable, 10430)  /* opens; the function's name follows */                   \
  ENTRY(kMsgRadiusTooShort, 10440)      /* a warning: the chord is longer than the diameter */     \
  ENTRY(kMsgDamagedCompiledPost, 10445)                                                            \
  ENTRY(kMsgNoVariableForAnswer, 10446)       /* closes kMsgQuestion */                            \
  ENTRY(kMsgAnswerNotANumber, 10447)          /* closes kMsgQuestion */                            \
  ENTRY(kMsgArgumentPastVariables, 10455)     /* opens; the function's name follows */             \
  ENTRY(kMsgBufferNotDeclared, 10460)         /* closes kMsgBufferNumber */                        \
  ENTRY(kMsgBufferTargetKind, 10461)          /* opens; the target's name follows */               \
  ENTRY(kMsgBufferRecordPastVariables, 10462) /* opens; the target's name follows */               \
  ENTRY(kMsgBufferFileFull, 10463)            /* a buffer file would pass 2147483647 bytes */      \
  ENTRY(kMsgNciLineTooLong, 10465)            /* opens; the record's code follows */               \
  ENTRY(kMsgNciIntegerRange, 10466)           /* opens; the variable's name follows */             \
  ENTRY(kMsgErrorInNcLine, 10470)             /* opens; the NC line's number follows */            \
  ENTRY(kMsgCharacterCode, 10471) /* after kMsgErrorInNcLine; the byte's code follows */           \
  ENTRY(kMsgNcLineTooLong, 10472) /* more than 255 characters before the comment */                \
  ENTRY(kMsgTooManySubprograms, 10475)                                                             \
  ENTRY(kMsgSubprogramNeverStarts, 10476) /* opens; the subprogram's number follows */             \
  ENTRY(kMsgCannotWriteFile, 10477)       /* opens; the file's name follows */                     \
  ENTRY(kMsgOutputOnRunFile, 10478)       /* opens; the output's name follows */                   \
  ENTRY(kMsgIsTheSameFileAs, 10479)       /* between two names */                                  \
  ENTRY(kMsgCannotCreateErrorLog, 10480)  /* opens; the log's name follows */                      \
  ENTRY(kMsgNoEditorSet, 10481)

// The console and stop routines take `int message`; a MessageId converts to it, and to the
// int16_t of a table field, without a cast.
enum MessageId : int16_t {
#define WIREREV_MESSAGE_ENUMERATOR(name, number) name = number,
  WIREREV_MESSAGES(WIREREV_MESSAGE_ENUMERATOR)
#undef WIREREV_MESSAGE_ENUMERATOR
};

// Every message of the list, in its order: for the check that each has a shipped text.
inline constexpr MessageId kAllMessageIds[] = {
#define WIREREV_MESSAGE_ELEMENT(name, number) name,
    WIREREV_MESSAGES(WIREREV_MESSAGE_ELEMENT)
#undef WIREREV_MESSAGE_ELEMENT
};

// Strictly ascending: no number is named twice, and a new message goes in its place.
inline constexpr bool kMessageIdsAscend = [] {
  int previous = 0;
  for (const MessageId id : kAllMessageIds) {
    if (id <= previous) return false;
    previous = id;
  }
  return true;
}();
static_assert(kMessageIdsAscend, "WIREREV_MESSAGES must list its numbers in ascending order");

}  // namespace wirerev
