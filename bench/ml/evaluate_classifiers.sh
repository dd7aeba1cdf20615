#!/bin/sh
# Held-out accuracy of our classifiers and the comparison with @vscode/vscode-languagedetection:
#
#   bench/ml/evaluate_classifiers.sh BUILD_DIR [ASSETS_DIR]
#
# Needs the corpus of tools/model_training/gather_corpus.mjs in BUILD_DIR/corpus and the built
# evaluate_classifiers; the npm package is installed into BUILD_DIR/ml-eval (not the repository).
# TRAINED_IN=OTHER_MANIFEST leaves out the held-out projects that another corpus trained on, to
# compare models trained on that corpus with these on projects neither saw. PRIOR_SCALES=0,0.2,...
# also judges the answers moved that far towards the language prior.
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
assets=${2:-$here/../../assets}
mkdir -p "$build/ml-eval"
if [ ! -d "$build/ml-eval/node_modules/@vscode/vscode-languagedetection" ]; then
  # The registry may stall: the install gets ten minutes, then the evaluation stops with its error.
  timeout 600 npm install --no-save --silent --fetch-timeout=60000 --prefix "$build/ml-eval" @vscode/vscode-languagedetection@1.0.23
fi
"$build/bench/ml/evaluate_classifiers" ${TRAINED_IN:+--trained-in "$TRAINED_IN"} ${PRIOR_SCALES:+--prior-scales "$PRIOR_SCALES"} "$assets" "$build/corpus" "$build/ml-eval/snippets.json"
echo
node "$here/compare_languagedetection.mjs" "$build/ml-eval" "$build/ml-eval/snippets.json"
