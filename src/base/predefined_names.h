// The predefined names of the post language, in the order of their fixed index numbers.
// Each list is the only copy: the index constants (kGcode, kSnamenc, kPprep, ...) and the name
// tables are both generated from it, so an entry cannot be missing from one and not the other.
#pragma once

// clang-format off

// 339 predefined numeric variables.
#define WIREREV_NUMERIC_VARIABLES(ENTRY) \
  /* 0 */ ENTRY(X, "x") ENTRY(Y, "y") ENTRY(Z, "z") ENTRY(Threadx, "threadx") ENTRY(Thready, "thready") \
  /* 5 */ ENTRY(Threadz, "threadz") ENTRY(Startx, "startx") ENTRY(Starty, "starty") ENTRY(Startz, "startz") ENTRY(Xnci, "xnci") \
  /* 10 */ ENTRY(Ynci, "ynci") ENTRY(Znci, "znci") ENTRY(U, "u") ENTRY(V, "v") ENTRY(W, "w") \
  /* 15 */ ENTRY(Xc, "xc") ENTRY(Yc, "yc") ENTRY(Zc, "zc") ENTRY(Xh, "xh") ENTRY(Yh, "yh") \
  /* 20 */ ENTRY(Zh, "zh") ENTRY(Xr, "xr") ENTRY(Yr, "yr") ENTRY(Zr, "zr") ENTRY(Cc, "cc") \
  /* 25 */ ENTRY(Water, "water") ENTRY(Initht, "initht") ENTRY(Opcode, "opcode") ENTRY(Retr, "retr") ENTRY(Inittaper, "inittaper") \
  /* 30 */ ENTRY(Sweep, "sweep") ENTRY(Pass, "pass") ENTRY(Offset, "offset") ENTRY(Ccode, "ccode") ENTRY(Wox, "wox") \
  /* 35 */ ENTRY(Woy, "woy") ENTRY(Cutx, "cutx") ENTRY(Cuty, "cuty") ENTRY(I, "i") ENTRY(J, "j") \
  /* 40 */ ENTRY(K, "k") ENTRY(Tlgth, "tlgth") ENTRY(Indexang, "indexang") ENTRY(Scalex, "scalex") ENTRY(Scaley, "scaley") \
  /* 45 */ ENTRY(Scalez, "scalez") ENTRY(Wt, "wt") ENTRY(Wc, "wc") ENTRY(Xyheight, "xyheight") ENTRY(Uvheight, "uvheight") \
  /* 50 */ ENTRY(Power, "power") ENTRY(Wire, "wire") ENTRY(Cancyc, "cancyc") ENTRY(Canned1, "canned1") ENTRY(Canned2, "canned2") \
  /* 55 */ ENTRY(Canned3, "canned3") ENTRY(Canned4, "canned4") ENTRY(Canned5, "canned5") ENTRY(Canned6, "canned6") ENTRY(Canned7, "canned7") \
  /* 60 */ ENTRY(Canned8, "canned8") ENTRY(Canned9, "canned9") ENTRY(Cutlength, "cutlength") ENTRY(Trimplane1, "trimplane1") ENTRY(Trimplane2, "trimplane2") \
  /* 65 */ ENTRY(Wcc, "wcc") ENTRY(Wx, "wx") ENTRY(Wy, "wy") ENTRY(Wz, "wz") ENTRY(Wxc, "wxc") \
  /* 70 */ ENTRY(Wyc, "wyc") ENTRY(Wzc, "wzc") ENTRY(Wfr, "wfr") ENTRY(Wtpr, "wtpr") ENTRY(Wcor, "wcor") \
  /* 75 */ ENTRY(Wplane, "wplane") ENTRY(Skimpass, "skimpass") ENTRY(Cstop, "cstop") ENTRY(Cgstop, "cgstop") ENTRY(Cend, "cend") \
  /* 80 */ ENTRY(Cstart, "cstart") ENTRY(Reg1, "reg1") ENTRY(Reg2, "reg2") ENTRY(Reg3, "reg3") ENTRY(Reg4, "reg4") \
  /* 85 */ ENTRY(Reg5, "reg5") ENTRY(Wiredirect, "wiredirect") ENTRY(Wtrim, "wtrim") ENTRY(Tabcut, "tabcut") ENTRY(GcodeL, "gcode_l") \
  /* 90 */ ENTRY(NextGcodeL, "next_gcode_l") ENTRY(GcodeU, "gcode_u") ENTRY(NextGcodeU, "next_gcode_u") ENTRY(StartUpper, "start_upper") ENTRY(EndLower, "end_lower") \
  /* 95 */ ENTRY(Wi, "wi") ENTRY(Wj, "wj") ENTRY(Wk, "wk") ENTRY(Warcrad, "warcrad") ENTRY(Newglobal, "newglobal") \
  /* 100 */ ENTRY(BoolResult, "bool____result") ENTRY(Progno, "progno") ENTRY(Progname, "progname") ENTRY(N, "n") ENTRY(Seqno, "seqno") \
  /* 105 */ ENTRY(Seqinc, "seqinc") ENTRY(Seqmax, "seqmax") ENTRY(Omitseq, "omitseq") ENTRY(NoUpdprv, "no_updprv") ENTRY(Spaces, "spaces") \
  /* 110 */ ENTRY(Bug1, "bug1") ENTRY(Bug2, "bug2") ENTRY(Bug3, "bug3") ENTRY(Bug4, "bug4") ENTRY(Time, "time") \
  /* 115 */ ENTRY(Date, "date") ENTRY(Day, "day") ENTRY(Month, "month") ENTRY(Mon, "mon") ENTRY(Year, "year") \
  /* 120 */ ENTRY(Pi, "pi") ENTRY(Deg2rad, "deg2rad") ENTRY(Rad2deg, "rad2deg") ENTRY(Yes, "yes") ENTRY(No, "no") \
  /* 125 */ ENTRY(E, "e") ENTRY(Ex, "ex") ENTRY(Breakarcs, "breakarcs") ENTRY(Arctype, "arctype") ENTRY(Arcrad, "arcrad") \
  /* 130 */ ENTRY(Sa, "sa") ENTRY(Ea, "ea") ENTRY(So, "so") ENTRY(Eo, "eo") ENTRY(Axisx, "axisx") \
  /* 135 */ ENTRY(Axisy, "axisy") ENTRY(Axisz, "axisz") ENTRY(Ptfixx, "ptfixx") ENTRY(Ptfixy, "ptfixy") ENTRY(Ptfixz, "ptfixz") \
  /* 140 */ ENTRY(Ptnearx, "ptnearx") ENTRY(Ptneary, "ptneary") ENTRY(Ptnearz, "ptnearz") ENTRY(T1, "t1") ENTRY(T2, "t2") \
  /* 145 */ ENTRY(Xresult, "xresult") ENTRY(Xtol, "xtol") ENTRY(Vtol, "vtol") ENTRY(Mi1, "mi1") ENTRY(Mi2, "mi2") \
  /* 150 */ ENTRY(Mi3, "mi3") ENTRY(Mi4, "mi4") ENTRY(Mi5, "mi5") ENTRY(Mi6, "mi6") ENTRY(Mi7, "mi7") \
  /* 155 */ ENTRY(Mi8, "mi8") ENTRY(Mi9, "mi9") ENTRY(Mi10, "mi10") ENTRY(Mr1, "mr1") ENTRY(Mr2, "mr2") \
  /* 160 */ ENTRY(Mr3, "mr3") ENTRY(Mr4, "mr4") ENTRY(Mr5, "mr5") ENTRY(Mr6, "mr6") ENTRY(Mr7, "mr7") \
  /* 165 */ ENTRY(Mr8, "mr8") ENTRY(Mr9, "mr9") ENTRY(Mr10, "mr10") ENTRY(Eob, "eob") ENTRY(Comment, "comment") \
  /* 170 */ ENTRY(Commlng, "commlng") ENTRY(Transchr, "transchr") ENTRY(Omitcrlf, "omitcrlf") ENTRY(Subprg, "subprg") ENTRY(Auxprg, "auxprg") \
  /* 175 */ ENTRY(Extprg, "extprg") ENTRY(Subout, "subout") ENTRY(Subno, "subno") ENTRY(Subtyp, "subtyp") ENTRY(Mergesub, "mergesub") \
  /* 180 */ ENTRY(Mergeaux, "mergeaux") ENTRY(Mergeext, "mergeext") ENTRY(Clearsub, "clearsub") ENTRY(Clearaux, "clearaux") ENTRY(Clearext, "clearext") \
  /* 185 */ ENTRY(Newsub, "newsub") ENTRY(Newaux, "newaux") ENTRY(Newext, "newext") ENTRY(Nchar, "nchar") ENTRY(Nchsub, "nchsub") \
  /* 190 */ ENTRY(Nchaux, "nchaux") ENTRY(Nchext, "nchext") ENTRY(Nqc, "nqc") ENTRY(Ncldr, "ncldr") ENTRY(Ldrcode, "ldrcode") \
  /* 195 */ ENTRY(Getnextop, "getnextop") ENTRY(Nextop, "nextop") ENTRY(Nextccomp, "nextccomp") ENTRY(Nextdc, "nextdc") ENTRY(Dum, "dum") \
  /* 200 */ ENTRY(Plane, "plane") ENTRY(Omitround, "omitround") ENTRY(Gcode, "gcode") ENTRY(T, "t") ENTRY(Tlname, "tlname") \
  /* 205 */ ENTRY(Tldia, "tldia") ENTRY(Tlrad, "tlrad") ENTRY(Tcr, "tcr") ENTRY(Tlngno, "tlngno") ENTRY(Tloffno, "tloffno") \
  /* 210 */ ENTRY(Tlplnno, "tlplnno") ENTRY(Tooltable, "tooltable") ENTRY(Bldnxtool, "bldnxtool") ENTRY(Fr, "fr") ENTRY(Frplunge, "frplunge") \
  /* 215 */ ENTRY(Initfr, "initfr") ENTRY(Ccomp, "ccomp") ENTRY(Cancelcc, "cancelcc") ENTRY(Usemr1, "usemr1") ENTRY(Dirchg, "dirchg") \
  /* 220 */ ENTRY(Skipmotest, "skipmotest") ENTRY(Fastmode, "fastmode") ENTRY(Cantext, "cantext") ENTRY(Exitpost, "exitpost") ENTRY(Cm1, "cm1") \
  /* 225 */ ENTRY(Cm2, "cm2") ENTRY(Cm3, "cm3") ENTRY(Cm4, "cm4") ENTRY(Cm5, "cm5") ENTRY(Cm6, "cm6") \
  /* 230 */ ENTRY(Cm7, "cm7") ENTRY(Cm8, "cm8") ENTRY(Cm9, "cm9") ENTRY(OpId, "op_id") ENTRY(ToolTyp, "tool_typ") \
  /* 235 */ ENTRY(ToolOp, "tool_op") ENTRY(Cplnno, "cplnno") ENTRY(Corgx, "corgx") ENTRY(Corgy, "corgy") ENTRY(Corgz, "corgz") \
  /* 240 */ ENTRY(Comm, "comm") ENTRY(EndComm, "end_comm") ENTRY(Tlchng, "tlchng") ENTRY(SizSof, "siz_sof") ENTRY(SizTlchng, "siz_tlchng") \
  /* 245 */ ENTRY(SizLin, "siz_lin") ENTRY(SizRap, "siz_rap") ENTRY(SizCir, "siz_cir") ENTRY(Usetool, "usetool") ENTRY(Skiptool, "skiptool") \
  /* 250 */ ENTRY(Posttype, "posttype") ENTRY(Skiptotool1, "skiptotool1") ENTRY(Bug5, "bug5") ENTRY(Incmode, "incmode") ENTRY(Callsub, "callsub") \
  /* 255 */ ENTRY(Endcallsub, "endcallsub") ENTRY(Callstartno, "callstartno") ENTRY(Callendno, "callendno") ENTRY(Substart, "substart") ENTRY(Subend, "subend") \
  /* 260 */ ENTRY(Tlnga, "tlnga") ENTRY(Tlngb, "tlngb") ENTRY(Tlngc, "tlngc") ENTRY(Address0, "address0") ENTRY(Reversesubs, "reversesubs") \
  /* 265 */ ENTRY(Subsfirst, "subsfirst") ENTRY(CcComputer, "cc_computer") ENTRY(Workofs, "workofs") ENTRY(Shftdrl, "shftdrl") ENTRY(Mi1drl, "mi1drl") \
  /* 270 */ ENTRY(Mi2drl, "mi2drl") ENTRY(StStrIx, "st_str_ix") ENTRY(EndStrIx, "end_str_ix") ENTRY(MetTool, "met_tool") ENTRY(NFlutes, "n_flutes") \
  /* 275 */ ENTRY(SpindleNo, "spindle_no") ENTRY(NTapThds, "n_tap_thds") ENTRY(ThrdCut, "thrd_cut") ENTRY(WcRad, "wc_rad") ENTRY(WarcCtyp, "warc_ctyp") \
  /* 280 */ ENTRY(WarcRad, "warc_rad") ENTRY(WcorRad, "wcor_rad") ENTRY(WarcCortyp, "warc_cortyp") ENTRY(WarcRadius, "warc_radius") ENTRY(Motst, "motst") \
  /* 285 */ ENTRY(TdCtFlg, "td_ct_flg") ENTRY(SubOpId, "sub_op_id") ENTRY(SubSecNo, "sub_sec_no") ENTRY(SubTotlNo, "sub_totl_no") ENTRY(SubRefId, "sub_ref_id") \
  /* 290 */ ENTRY(SubChnNo, "sub_chn_no") ENTRY(SubTrnmthd, "sub_trnmthd") ENTRY(SubInc, "sub_inc") ENTRY(SubTrnstyp, "sub_trnstyp") ENTRY(SubM1, "sub_m1") \
  /* 295 */ ENTRY(SubM2, "sub_m2") ENTRY(SubM3, "sub_m3") ENTRY(SubM4, "sub_m4") ENTRY(SubM5, "sub_m5") ENTRY(SubM6, "sub_m6") \
  /* 300 */ ENTRY(SubM7, "sub_m7") ENTRY(SubM8, "sub_m8") ENTRY(SubM9, "sub_m9") ENTRY(SubTrnsx, "sub_trnsx") ENTRY(SubTrnsy, "sub_trnsy") \
  /* 305 */ ENTRY(SubTrnsz, "sub_trnsz") ENTRY(SubNxtT, "sub_nxt_t") ENTRY(SubNxtH, "sub_nxt_h") ENTRY(SubNxtTid, "sub_nxt_tid") ENTRY(SubMnyT, "sub_mny_t") \
  /* 310 */ ENTRY(Wdum2, "wdum2") ENTRY(Wdum3, "wdum3") ENTRY(EsubOpId, "esub_op_id") ENTRY(EsubRefId, "esub_ref_id") ENTRY(EsubSecNo, "esub_sec_no") \
  /* 315 */ ENTRY(EsubTotlNo, "esub_totl_no") ENTRY(EsubChnNo, "esub_chn_no") ENTRY(ChordTol, "chord_tol") ENTRY(Matm1, "matm1") ENTRY(Matm2, "matm2") \
  /* 320 */ ENTRY(Matm3, "matm3") ENTRY(Matm4, "matm4") ENTRY(Matm5, "matm5") ENTRY(Matm6, "matm6") ENTRY(Matm7, "matm7") \
  /* 325 */ ENTRY(Matm8, "matm8") ENTRY(Matm9, "matm9") ENTRY(Vtlofsx, "vtlofsx") ENTRY(Vtlofsy, "vtlofsy") ENTRY(Vtlofsz, "vtlofsz") \
  /* 330 */ ENTRY(MainPrgNo, "main_prg_no") ENTRY(SubPrgNo, "sub_prg_no") ENTRY(SubLevel, "sub_level") ENTRY(SubGrpId, "sub_grp_id") ENTRY(EsubGrpId, "esub_grp_id") \
  /* 335 */ ENTRY(CMsng, "c_msng") ENTRY(CMmlt, "c_mmlt") ENTRY(NcLout, "nc_lout") ENTRY(Breakarc360, "breakarc360")

// 35 predefined string variables.
#define WIREREV_STRING_VARIABLES(ENTRY) \
  /* 0 */ ENTRY(Scomm, "scomm") ENTRY(Scopyfile, "scopyfile") ENTRY(Strtool, "strtool") ENTRY(Sextnci, "sextnci") ENTRY(Sextpst, "sextpst") \
  /* 5 */ ENTRY(Sextnc, "sextnc") ENTRY(Sextsub, "sextsub") ENTRY(Sextaux, "sextaux") ENTRY(Sextext, "sextext") ENTRY(Snamenci, "snamenci") \
  /* 10 */ ENTRY(Snamepst, "snamepst") ENTRY(Snamenc, "snamenc") ENTRY(Snamesub, "snamesub") ENTRY(Snameaux, "snameaux") ENTRY(Snameext, "snameext") \
  /* 15 */ ENTRY(Spathnci, "spathnci") ENTRY(Spathpst, "spathpst") ENTRY(Spathnc, "spathnc") ENTRY(Spathsub, "spathsub") ENTRY(Spathaux, "spathaux") \
  /* 20 */ ENTRY(Spathext, "spathext") ENTRY(Sbufname1, "sbufname1") ENTRY(Sbufname2, "sbufname2") ENTRY(Sbufname3, "sbufname3") ENTRY(Sbufname4, "sbufname4") \
  /* 25 */ ENTRY(Sbufname5, "sbufname5") ENTRY(Sbufname6, "sbufname6") ENTRY(Sbufname7, "sbufname7") ENTRY(Sbufname8, "sbufname8") ENTRY(Sbufname9, "sbufname9") \
  /* 30 */ ENTRY(Sbufname10, "sbufname10") ENTRY(Sparameter, "sparameter") ENTRY(Strtoolpath, "strtoolpath") ENTRY(Scomm0, "scomm0") ENTRY(Strtoolext, "strtoolext")

// 33 predefined postblocks.
#define WIREREV_POSTBLOCKS(ENTRY) \
  /* 0 */ ENTRY(Psof, "psof") ENTRY(Ptlchg, "ptlchg") ENTRY(Ptlchg0, "ptlchg0") ENTRY(Peof, "peof") ENTRY(Ppreproc, "ppreproc") \
  /* 5 */ ENTRY(Ppostproc, "ppostproc") ENTRY(Ppreparse, "ppreparse") ENTRY(Ppostparse, "ppostparse") ENTRY(Prapid, "prapid") ENTRY(Plin, "plin") \
  /* 10 */ ENTRY(Pcir, "pcir") ENTRY(Ptaper, "ptaper") ENTRY(Prapidlower, "prapidlower") ENTRY(Plinlower, "plinlower") ENTRY(Pcirlower, "pcirlower") \
  /* 15 */ ENTRY(Prapidupper, "prapidupper") ENTRY(Plinupper, "plinupper") ENTRY(Pcirupper, "pcirupper") ENTRY(Pcancelcanned, "pcancelcanned") ENTRY(Pcannedtlchg0, "pcannedtlchg0") \
  /* 20 */ ENTRY(Pcanned, "pcanned") ENTRY(Prepeat, "prepeat") ENTRY(Ppreparsetool, "ppreparsetool") ENTRY(Ppostparsetool, "ppostparsetool") ENTRY(Ppretlchg, "ppretlchg") \
  /* 25 */ ENTRY(Pposttlchg, "pposttlchg") ENTRY(Pcancelcc, "pcancelcc") ENTRY(Pcomment, "pcomment") ENTRY(Pcutlength, "pcutlength") ENTRY(Pcondition, "pcondition") \
  /* 30 */ ENTRY(Psubparams, "psubparams") ENTRY(Pprep, "pprep") ENTRY(Ppost, "ppost")
// clang-format on

#include <cstdint>

namespace wirerev {

// Fixed index numbers of the predefined names: kGcode, kSnamenc, kPprep and the rest.
#define WIREREV_INDEX_CONSTANT(id, name) k##id,
// Each ENTRY becomes one enumerator and its quoted name is dropped, so an index is simply the
// entry's position, counted from 0. The row labels in the list give the index of the row's first
// entry: row 200 holds Plane, Omitround, Gcode, which makes kGcode 202. Inserting or removing an
// entry renumbers everything after it. Some families are consecutive, such as kMi1 to kMi10 at 148
// to 157 and kMr1 to kMr10 at 158 to 167, and stay so only while nothing is put between them. The
// closing kPredefinedNumerics is the count, not a variable.
enum NumericVariable : int16_t {
  WIREREV_NUMERIC_VARIABLES(WIREREV_INDEX_CONSTANT) kPredefinedNumerics
};
// Counting starts again at 0, so kScomm equals kX and an index alone does not tell which list it
// belongs to; code that stores one as a plain integer must keep the kind beside it. The sext,
// sname and spath groups name their six files in the same order, which puts matching entries six
// apart: kSextnc is 5, kSnamenc 11, kSpathnc 17. In the same way kSbufname1 to kSbufname10 are 21
// to 30, so number n sits at 20 + n. Reordering one group breaks these distances without any
// compile error.
enum StringVariable : int16_t {
  WIREREV_STRING_VARIABLES(WIREREV_INDEX_CONSTANT) kPredefinedStrings
};
// Valid indexes run from kPsof, 0, to kPpost, 32; kPredefinedPostblocks, 33, is one past the end
// and fits as a loop bound or array size. All three enums are unscoped, so their enumerators share
// the namespace and convert to int without a cast. An identifier can therefore appear in just one
// of the three lists: the variable Comment and the postblock Pcomment coexist because kComment and
// kPcomment differ. The fixed int16_t type also lets a variable of the enum hold a number beyond
// its last entry without undefined behaviour.
enum Postblock : int16_t { WIREREV_POSTBLOCKS(WIREREV_INDEX_CONSTANT) kPredefinedPostblocks };
#undef WIREREV_INDEX_CONSTANT
// Ties the lists to the sizes stated above them: adding or dropping an entry stops the build until
// the number here is changed too, and the count in the comment over that list should change with
// it. The sizes say nothing about order. One entry added and another removed in the same list
// leaves the total as it was, while the entries between the two places move by one.
static_assert(kPredefinedNumerics == 339 && kPredefinedStrings == 35 &&
              kPredefinedPostblocks == 33);
// Pins the start, the step and the end of the numeric list. An entry inserted anywhere before
// Breakarc360 pushes it from 338 to 339 and fails here, while one appended after it leaves this
// line true and is caught by the count of 339 instead. Two entries swapped in the middle satisfy
// both assertions, so there the row labels are the guide: after an edit, each label must still
// equal the index of the entry that follows it. The string and postblock lists have only their
// counts checked.
static_assert(kX == 0 && kY == 1 && kBreakarc360 == 338);

}  // namespace wirerev
