# cmake -DPARSER=<parser.c> -P lower_abi.cmake
# Rewrites a parser generated for language ABI 15 into the ABI 14 form that the tree-sitter
# runtime we link reads, in place. The two forms differ only where the generator writes them
# differently for `--abi 14`: the version number, the element type of the lex-mode table (ABI 15
# adds a reserved-word set to each entry) and the language record's fields after
# `primary_state_ids`, which ABI 14 does not have. A grammar that declares reserved words cannot
# be lowered this way, and the build stops saying so. A parser already at ABI 14 or 13 is left
# as it is.
file(READ "${PARSER}" text)
string(REGEX MATCH "#define LANGUAGE_VERSION ([0-9]+)" _ "${text}")
set(version "${CMAKE_MATCH_1}")
if(version STREQUAL "13" OR version STREQUAL "14")
  return()
endif()
if(NOT version STREQUAL "15")
  message(FATAL_ERROR "${PARSER}: language ABI '${version}' cannot be lowered to 14")
endif()
if(NOT text MATCHES "#define MAX_RESERVED_WORD_SET_SIZE 0\n" OR text MATCHES "reserved_word_set_id")
  message(FATAL_ERROR "${PARSER}: the grammar declares reserved words, which ABI 14 cannot express")
endif()

string(REPLACE "#define LANGUAGE_VERSION 15\n" "#define LANGUAGE_VERSION 14\n" text "${text}")
string(REPLACE "static const TSLexerMode ts_lex_modes[" "static const TSLexMode ts_lex_modes[" text "${text}")
# The record's ABI 15 fields; their tables stay behind unused.
string(REGEX REPLACE "\n    \\.(supertype_count|supertype_map_slices|supertype_map_entries|supertype_symbols|name|reserved_words|max_reserved_word_set_size) = [^\n]*,"
       "" text "${text}")
string(REGEX REPLACE "\n    \\.metadata = {[^}]*},"
       "" text "${text}")
foreach(field abi_version lex_modes primary_state_ids)
  if(NOT text MATCHES "\\.${field} = ")
    message(FATAL_ERROR "${PARSER}: no '.${field}' in the language record; this generator's layout is not known")
  endif()
endforeach()
if(text MATCHES "\\.(supertype_[a-z_]*|metadata|reserved_words) = ")
  message(FATAL_ERROR "${PARSER}: ABI 15 fields remain in the language record")
endif()
file(WRITE "${PARSER}" "${text}")
