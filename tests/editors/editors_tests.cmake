# The editor grammars in editors/ read the way the compiler reads a post: the TextMate grammar is
# valid JSON whose regular expressions compile, whose scopes on a small post are the expected ones
# and which the VS Code manifest names (tests/editors/check_textmate.py, with any Python 3), and a real Vim, headless, loads the
# syntax file on that post and on the shipped ones without an error and gives the expected groups
# (check_vim.py, where vim is installed: scripts/setup installs it).
find_program(WIREREV_EDITORS_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(WIREREV_EDITORS_PYTHON NAMES python3)
find_program(WIREREV_VIM NAMES vim)
file(GLOB editor_posts ${CMAKE_SOURCE_DIR}/examples/posts/*.pst)
set(editor_cases ${CMAKE_SOURCE_DIR}/tests/editors/highlight_cases.txt
                 ${CMAKE_SOURCE_DIR}/tests/editors/highlight.pst)
if(WIREREV_EDITORS_PYTHON)
  add_test(NAME Editors.TextMateGrammar
           COMMAND ${WIREREV_EDITORS_PYTHON} ${CMAKE_SOURCE_DIR}/tests/editors/check_textmate.py
                   --package ${CMAKE_SOURCE_DIR}/editors/vscode/package.json
                   ${CMAKE_SOURCE_DIR}/editors/wirerev-post.tmLanguage.json ${editor_cases}
                   ${editor_posts})
  if(WIREREV_VIM)
    add_test(NAME Editors.VimSyntax
             COMMAND ${WIREREV_EDITORS_PYTHON} ${CMAKE_SOURCE_DIR}/tests/editors/check_vim.py
                     ${WIREREV_VIM} ${CMAKE_SOURCE_DIR}/editors/vim ${editor_cases}
                     ${editor_posts})
  else()
    message(STATUS "No vim: the Vim syntax file is not loaded in Vim")
  endif()
else()
  message(STATUS "No Python 3: the editor grammars are not checked")
endif()
