# Grammars of libtree_sitter, one per label of the language classifier that has a grammar of
# language ABI 14 on npm. Fields: label | npm package@version | folder of the grammar inside
# the package | C name of the language | whether it has an external scanner.
# Labels without such a grammar: bat, coffee, erl, matlab, pl.
set(KALVEX_GRAMMARS
  "c|tree-sitter-c@0.23.6|.|c|0"
  "cc|tree-sitter-c-sharp@0.23.1|.|c_sharp|1"
  "cpp|tree-sitter-cpp@0.23.4|.|cpp|1"
  "css|tree-sitter-css@0.23.2|.|css|1"
  "dart|tree-sitter-dart@1.0.0|.|dart|1"
  "go|tree-sitter-go@0.23.4|.|go|0"
  "html|tree-sitter-html@0.23.2|.|html|1"
  "hs|tree-sitter-haskell@0.23.1|.|haskell|1"
  "java|tree-sitter-java@0.23.5|.|java|0"
  "js|tree-sitter-javascript@0.23.1|.|javascript|1"
  "lua|@tree-sitter-grammars/tree-sitter-lua@0.2.0|.|lua|1"
  "md|@tree-sitter-grammars/tree-sitter-markdown@0.3.2|tree-sitter-markdown|markdown|1"
  "m|tree-sitter-objc@3.0.2|.|objc|0"
  "php|tree-sitter-php@0.23.12|php|php|1"
  "ps1|tree-sitter-powershell@0.25.9|.|powershell|1"
  "py|tree-sitter-python@0.23.6|.|python|1"
  "r|@eagleoutice/tree-sitter-r@1.1.2|.|r|1"
  "rb|tree-sitter-ruby@0.23.1|.|ruby|1"
  "rs|tree-sitter-rust@0.23.3|.|rust|1"
  "sql|@derekstride/tree-sitter-sql@0.3.7|.|sql|1"
  "scala|tree-sitter-scala@0.23.4|.|scala|1"
  "sh|tree-sitter-bash@0.23.3|.|bash|1"
  "swift|tree-sitter-swift@0.7.1|.|swift|1"
  "tex|@pfoerster/tree-sitter-latex@0.6.0|.|latex|1"
  "ts|tree-sitter-typescript@0.23.2|typescript|typescript|1"
)
