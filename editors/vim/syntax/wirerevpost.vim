" Vim syntax file for the post definitions of wirerev (*.pst).
" The lines between a comment that begins with "@generated" and names a list and the next
" "@end-generated" are written by wirerev_editor_words from the compiler's tables
" (editors/README.md); edit the tables, not those lines.

if exists('b:current_syntax')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" Names are read in any letter case; a name is letters, digits and "_".
syn case ignore
syn iskeyword @,48-57,_
" A table runs over many lines; posts are small, so every screen is parsed from the top.
syn sync fromstart

" Items, formulas and conditions: what a postline and the rest of a statement hold.
syn cluster wirerevpostItems contains=wirerevpostComment,wirerevpostString,wirerevpostNumber,
      \wirerevpostOperator,wirerevpostModifier,wirerevpostConditional,wirerevpostDeclaration,
      \wirerevpostFunction,wirerevpostPostblock,wirerevpostNumeric,wirerevpostPrevious,
      \wirerevpostStringVariable,wirerevpostQuestion,wirerevpostBracket

syn match wirerevpostOperator "<>\|>=\|<=\|[=+\-*/^<>&|,()]"
syn match wirerevpostBracket "[][]"
syn match wirerevpostNumber "\%(\k\|\.\)\@1<!\%(\d\+\%(\.\d*\)\=\|\.\d\+\)"
" ! * @ ` ~ in front of an item's name change how it is output.
syn match wirerevpostModifier "\%([^ \t,[]\)\@1<![!*@`~]\ze[a-z_]"
syn match wirerevpostQuestion "\<q\d\+\>"
" A text in double or single quotes; a # inside ends the line all the same.
syn match wirerevpostString +"[^"#]*"+
syn match wirerevpostString +'[^'#]*'+

" @generated postline-words
syn match wirerevpostConditional "\<else\>"
syn match wirerevpostConditional "\<if\ze[ \t]"
syn match wirerevpostConditional "\<while\ze[ \t]"
" @end-generated
" @generated declarations
syn match wirerevpostDeclaration "\<\%(fbuf\|fleader\|flktbl\|fmt\|fq\|fs\|fs2\|fstrsel\|fstrtbl
      \\|fusertbl\)\>"
" @end-generated
" @generated functions
syn match wirerevpostFunction "\<\%(abs\|acos\|and\|asin\|atan\|atan2\|axb\|brksps\|cos\|dot\|dot3
      \\|fclose\|fexist\|finc\|flook\|fmtrnd\|fprm\|frac\|frange\|fsg1\|fsg2\|fsg3\|good\|int\|ior
      \\|launch\|lcase\|lng\|lng3\|log\|log10\|matt\|mmap\|mmul\|mprint\|mteq\|newfs\|no2asc\|no2str
      \\|not\|nwadrs\|plcval\|rbuf\|remove\|rename\|rot\|rotp\|rotv\|round\|rpar\|scan\|sin\|slin
      \\|slout\|sqrt\|strlen\|strstr\|tan\|ucase\|updstr\|vad\|vadd\|vaxb\|veq\|vequ\|vlh\|vlin
      \\|vlout\|vmap\|vnr\|vnrm\|vrh\|vsa\|vsb\|vsc\|vsca\|vscl\|vsub\|wbuf\|xaa\|xla\|xll\|xor\)\ze[ \t]*("
" @end-generated
" @generated postblocks
syn keyword wirerevpostPostblock pcancelcanned pcancelcc pcanned pcannedtlchg0 pcir pcirlower
syn keyword wirerevpostPostblock pcirupper pcomment pcondition pcutlength peof plin plinlower
syn keyword wirerevpostPostblock plinupper ppost ppostparse ppostparsetool ppostproc pposttlchg
syn keyword wirerevpostPostblock pprep ppreparse ppreparsetool ppreproc ppretlchg prapid prapidlower
syn keyword wirerevpostPostblock prapidupper prepeat psof psubparams ptaper ptlchg ptlchg0
" @end-generated
" @generated numeric-variables
syn keyword wirerevpostNumeric address0 arcrad arctype auxprg axisx axisy axisz bldnxtool
syn keyword wirerevpostNumeric bool____result breakarc360 breakarcs bug1 bug2 bug3 bug4 bug5 c_mmlt
syn keyword wirerevpostNumeric c_msng callendno callstartno callsub cancelcc cancyc canned1 canned2
syn keyword wirerevpostNumeric canned3 canned4 canned5 canned6 canned7 canned8 canned9 cantext cc
syn keyword wirerevpostNumeric cc_computer ccode ccomp cend cgstop chord_tol clearaux clearext
syn keyword wirerevpostNumeric clearsub cm1 cm2 cm3 cm4 cm5 cm6 cm7 cm8 cm9 comm comment commlng
syn keyword wirerevpostNumeric corgx corgy corgz cplnno cstart cstop cutlength cutx cuty date day
syn keyword wirerevpostNumeric deg2rad dirchg dum e ea end_comm end_lower end_str_ix endcallsub eo
syn keyword wirerevpostNumeric eob esub_chn_no esub_grp_id esub_op_id esub_ref_id esub_sec_no
syn keyword wirerevpostNumeric esub_totl_no ex exitpost extprg fastmode fr frplunge gcode gcode_l
syn keyword wirerevpostNumeric gcode_u getnextop i incmode indexang initfr initht inittaper j k
syn keyword wirerevpostNumeric ldrcode main_prg_no matm1 matm2 matm3 matm4 matm5 matm6 matm7 matm8
syn keyword wirerevpostNumeric matm9 mergeaux mergeext mergesub met_tool mi1 mi10 mi1drl mi2 mi2drl
syn keyword wirerevpostNumeric mi3 mi4 mi5 mi6 mi7 mi8 mi9 mon month motst mr1 mr10 mr2 mr3 mr4 mr5
syn keyword wirerevpostNumeric mr6 mr7 mr8 mr9 n n_flutes n_tap_thds nc_lout nchar nchaux nchext
syn keyword wirerevpostNumeric nchsub ncldr newaux newext newglobal newsub next_gcode_l next_gcode_u
syn keyword wirerevpostNumeric nextccomp nextdc nextop no no_updprv nqc offset omitcrlf omitround
syn keyword wirerevpostNumeric omitseq op_id opcode pass pi plane posttype power progname progno
syn keyword wirerevpostNumeric ptfixx ptfixy ptfixz ptnearx ptneary ptnearz rad2deg reg1 reg2 reg3
syn keyword wirerevpostNumeric reg4 reg5 retr reversesubs sa scalex scaley scalez seqinc seqmax
syn keyword wirerevpostNumeric seqno shftdrl siz_cir siz_lin siz_rap siz_sof siz_tlchng skimpass
syn keyword wirerevpostNumeric skipmotest skiptool skiptotool1 so spaces spindle_no st_str_ix
syn keyword wirerevpostNumeric start_upper startx starty startz sub_chn_no sub_grp_id sub_inc
syn keyword wirerevpostNumeric sub_level sub_m1 sub_m2 sub_m3 sub_m4 sub_m5 sub_m6 sub_m7 sub_m8
syn keyword wirerevpostNumeric sub_m9 sub_mny_t sub_nxt_h sub_nxt_t sub_nxt_tid sub_op_id sub_prg_no
syn keyword wirerevpostNumeric sub_ref_id sub_sec_no sub_totl_no sub_trnmthd sub_trnstyp sub_trnsx
syn keyword wirerevpostNumeric sub_trnsy sub_trnsz subend subno subout subprg subsfirst substart
syn keyword wirerevpostNumeric subtyp sweep t t1 t2 tabcut tcr td_ct_flg thrd_cut threadx thready
syn keyword wirerevpostNumeric threadz time tlchng tldia tlgth tlname tlnga tlngb tlngc tlngno
syn keyword wirerevpostNumeric tloffno tlplnno tlrad tool_op tool_typ tooltable transchr trimplane1
syn keyword wirerevpostNumeric trimplane2 u usemr1 usetool uvheight v vtlofsx vtlofsy vtlofsz vtol w
syn keyword wirerevpostNumeric warc_cortyp warc_ctyp warc_rad warc_radius warcrad water wc wc_rad
syn keyword wirerevpostNumeric wcc wcor wcor_rad wdum2 wdum3 wfr wi wire wiredirect wj wk workofs
syn keyword wirerevpostNumeric wox woy wplane wt wtpr wtrim wx wxc wy wyc wz wzc x xc xh xnci xr
syn keyword wirerevpostNumeric xresult xtol xyheight y yc year yes yh ynci yr z zc zh znci zr
" @end-generated
" @generated previous-prefix
syn match wirerevpostPrevious "\<prv_\k\+"
" @end-generated
" @generated string-variables
syn keyword wirerevpostStringVariable sbufname1 sbufname10 sbufname2 sbufname3 sbufname4 sbufname5
syn keyword wirerevpostStringVariable sbufname6 sbufname7 sbufname8 sbufname9 scomm scomm0 scopyfile
syn keyword wirerevpostStringVariable sextaux sextext sextnc sextnci sextpst sextsub snameaux
syn keyword wirerevpostStringVariable snameext snamenc snamenci snamepst snamesub sparameter
syn keyword wirerevpostStringVariable spathaux spathext spathnc spathnci spathpst spathsub strtool
syn keyword wirerevpostStringVariable strtoolext strtoolpath
" @end-generated

" Statements: what the first word of a line in column 1 makes of the line. A line with = or :
" and no double quote (and not beginning with fq) is a global formula or an initial value, and
" its first = or : assigns; otherwise a first word beginning with p names a postblock.
let s:noFormula = '\%(\%([^#]*\"\)\|\%([^#=:]*\%(#\|$\)\)\)\@='
syn match wirerevpostAssignment
      \ "\%(^\%(fq\)\@!\%([^\"#]*\%(#\|$\)\)\@=[a-z_][a-z0-9_ \t]*\)\@<=[=:]"
exe 'syn match wirerevpostHeader "^' . s:noFormula . 'p\k*"'
exe 'syn match wirerevpostStringValue "\%(^' . s:noFormula .
      \ 's\k*[ \t]\+\)\@<=\%(\"[^\"#]*\"\|''[^''#]*''\|[^ \t#]\+\)"'
syn match wirerevpostFormat "\%(^fs2\=[ \t]\+\d\+\)\@<=[^#]*"
syn match wirerevpostAddress
      \ "\%(^fmt[ \t]\+\)\@<=\%(\"[^\"#]*\"\|'[^'#]*'\|[^ \t#0-9\"'][^ \t#]*\)\ze[ \t]\+\d"
syn match wirerevpostPrompt "\%(^fq[ \t]\+\d\+[ \t]\+[^ \t#]\+\)\@<=[^#]*"
" A line that begins with a digit answers a question: its number, then the answer after ?.
syn match wirerevpostAnswerLine "^\d.*" contains=wirerevpostAnswerNumber,wirerevpostAnswer,
      \wirerevpostComment
syn match wirerevpostAnswerNumber "^\d[^.?#]*" contained
syn match wirerevpostAnswer "?\@1<=[^#]*" contained
" fstrtbl and fusertbl: each entry line begins with the text the NC reader looks for; the table
" ends at the next line that begins in column 1.
syn region wirerevpostTable matchgroup=wirerevpostDeclaration start="^\%(fstrtbl\|fusertbl\)\>"
      \ end="\n\ze[^ \t#]" contains=wirerevpostTableText,@wirerevpostItems
syn match wirerevpostTableText
      \ "\%(^[ \t]\+\)\@<=\%(\"[^\"#]*\"\|'[^'#]*'\|[^ \t#\"'][^ \t#]*\)" contained

" Everything from the first # on a line, inside quotes too.
syn match wirerevpostComment "#.*$" contains=@Spell

hi def link wirerevpostComment Comment
hi def link wirerevpostString String
hi def link wirerevpostStringValue String
hi def link wirerevpostTableText String
hi def link wirerevpostPrompt String
hi def link wirerevpostAnswer String
hi def link wirerevpostNumber Number
hi def link wirerevpostAnswerNumber Number
hi def link wirerevpostFormat Constant
hi def link wirerevpostAddress Tag
hi def link wirerevpostOperator Operator
hi def link wirerevpostAssignment Operator
hi def link wirerevpostBracket Delimiter
hi def link wirerevpostModifier StorageClass
hi def link wirerevpostPrevious StorageClass
hi def link wirerevpostConditional Conditional
hi def link wirerevpostDeclaration Keyword
hi def link wirerevpostHeader Function
hi def link wirerevpostPostblock Function
hi def link wirerevpostFunction Function
hi def link wirerevpostNumeric Identifier
hi def link wirerevpostStringVariable Identifier
hi def link wirerevpostQuestion Identifier

let b:current_syntax = 'wirerevpost'

let &cpo = s:cpo_save
unlet s:cpo_save
