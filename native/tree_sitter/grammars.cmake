# Grammars of libtree_sitter, one per label of the language classifier that has a grammar on
# npm whose parser is of language ABI 13 or 14, or of ABI 15 without reserved words (lowered to
# 14 at build time, see lower_abi.cmake). Fields: label | npm package@version | folder of the
# grammar inside the package | C name of the language | its external scanner's file, or "-".
# Labels without such a grammar: coffee, erl (none is published on npm or packaged in Debian).
set(KALVEX_GRAMMARS
  "bat|tree-sitter-batch@0.11.1|.|batch|-"
  "c|tree-sitter-c@0.23.6|.|c|-"
  "cc|tree-sitter-c-sharp@0.23.1|.|c_sharp|scanner.c"
  "cpp|tree-sitter-cpp@0.23.4|.|cpp|scanner.c"
  "css|tree-sitter-css@0.23.2|.|css|scanner.c"
  "dart|tree-sitter-dart@1.0.0|.|dart|scanner.c"
  "go|tree-sitter-go@0.23.4|.|go|-"
  "html|tree-sitter-html@0.23.2|.|html|scanner.c"
  "hs|tree-sitter-haskell@0.23.1|.|haskell|scanner.c"
  "java|tree-sitter-java@0.23.5|.|java|-"
  "js|tree-sitter-javascript@0.23.1|.|javascript|scanner.c"
  "lua|@tree-sitter-grammars/tree-sitter-lua@0.2.0|.|lua|scanner.c"
  "md|@tree-sitter-grammars/tree-sitter-markdown@0.3.2|tree-sitter-markdown|markdown|scanner.c"
  "m|tree-sitter-objc@3.0.2|.|objc|-"
  "matlab|tree-sitter-matlab@1.0.17|.|matlab|scanner.cc"
  "pl|tree-sitter-perl@2.0.0|.|perl|scanner.c"
  "php|tree-sitter-php@0.23.12|php|php|scanner.c"
  "ps1|tree-sitter-powershell@0.25.9|.|powershell|scanner.c"
  "py|tree-sitter-python@0.23.6|.|python|scanner.c"
  "r|@eagleoutice/tree-sitter-r@1.1.2|.|r|scanner.c"
  "rb|tree-sitter-ruby@0.23.1|.|ruby|scanner.c"
  "rs|tree-sitter-rust@0.23.3|.|rust|scanner.c"
  "sql|@derekstride/tree-sitter-sql@0.3.7|.|sql|scanner.c"
  "scala|tree-sitter-scala@0.23.4|.|scala|scanner.c"
  "sh|tree-sitter-bash@0.23.3|.|bash|scanner.c"
  "swift|tree-sitter-swift@0.7.1|.|swift|scanner.c"
  "tex|@pfoerster/tree-sitter-latex@0.6.0|.|latex|scanner.c"
  "ts|tree-sitter-typescript@0.23.2|typescript|typescript|scanner.c"
)
