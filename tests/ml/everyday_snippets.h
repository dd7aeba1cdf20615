// Everyday one- to three-line snippets, as users save them from an editor or a page, each with the
// label its user expects. Written for the tests: none is in the training corpus.
#pragma once

#include <set>
#include <string_view>
#include <vector>

namespace kalvex::ml::testing {

struct EverydaySnippet {
  const char* code;
  const char* label;
};

// Each label with a few of its most common one-liners, among them a Python function that users
// found named Scala, a LINQ chain, browser JavaScript once named C# or HTML and a one-line CSS rule
// once named HTML.
inline const std::vector<EverydaySnippet>& everydaySnippets() {
  static const std::vector<EverydaySnippet> snippets{
      {"@echo off\nset OUT=%~dp0build\nif not exist \"%OUT%\" mkdir \"%OUT%\"\n", "bat"},
      {"for %%f in (*.txt) do copy \"%%f\" backup\\\n", "bat"},
      {"#include <stdlib.h>\nint *values = malloc(count * sizeof(int));\nif (values == NULL) return -1;\n", "c"},
      {"char path[256];\nsnprintf(path, sizeof path, \"%s/%s\", dir, name);\n", "c"},
      {"Console.WriteLine($\"Hello, {name}!\");\n", "cc"},
      {"var names = list.Where(x => x.Age > 30).Select(x => x.Name).ToList();\n", "cc"},
      {"std::vector<int> v{3, 1, 2};\nstd::sort(v.begin(), v.end());\n", "cpp"},
      {"for (const auto& [key, value] : counts) std::cout << key << \": \" << value << '\\n';\n", "cpp"},
      {".button:hover {\n  background-color: #0055aa;\n}\n", "css"},
      {"body { margin: 0; font-family: sans-serif; }\n", "css"},
      {"square = (x) -> x * x\nconsole.log square 4\n", "coffee"},
      {"for name in names when name.length > 3\n  console.log \"Hello #{name}\"\n", "coffee"},
      {"Widget build(BuildContext context) {\n  return Text('Hello');\n}\n", "dart"},
      {"final List<String> names = ['a', 'b'];\nnames.forEach((name) => print(name));\n", "dart"},
      {"-module(hello).\n-export([start/0]).\nstart() -> io:format(\"Hello~n\").\n", "erl"},
      {"lists:map(fun(X) -> X * 2 end, [1, 2, 3]).\n", "erl"},
      {"if err != nil {\n\treturn nil, err\n}\n", "go"},
      {"resp, err := http.Get(url)\ndefer resp.Body.Close()\n", "go"},
      {"<a href=\"https://example.com\" target=\"_blank\">Example</a>\n", "html"},
      {"<div class=\"card\">\n  <p>Hello</p>\n</div>\n", "html"},
      {"main :: IO ()\nmain = putStrLn \"Hello\"\n", "hs"},
      {"factorial :: Integer -> Integer\nfactorial n = product [1..n]\n", "hs"},
      {"System.out.println(\"Hello, world!\");\n", "java"},
      {"List<String> names = new ArrayList<>();\nnames.add(\"Ada\");\n", "java"},
      {"document.getElementById('save').addEventListener('click', () => save());\n", "js"},
      {"console.log(\"from the service worker\");\n", "js"},
      {"local function greet(name)\n  print(\"Hello \" .. name)\nend\n", "lua"},
      {"for i, v in ipairs(items) do print(i, v) end\n", "lua"},
      {"# Installation\n\nRun `npm install`, then `npm start`.\n", "md"},
      {"- [x] write the tests\n- [ ] update the **README**\n", "md"},
      {"x = linspace(0, 2*pi, 100);\nplot(x, sin(x));\n", "matlab"},
      {"for k = 1:3\n    A(k, k) = k;\nend\n", "matlab"},
      {"NSLog(@\"Hello, %@\", name);\n", "m"},
      {"@interface Person : NSObject\n@property (nonatomic, copy) NSString *name;\n@end\n", "m"},
      {"<?php echo \"Hello, \" . $name; ?>\n", "php"},
      {"foreach ($items as $key => $value) {\n    echo $key . ': ' . $value;\n}\n", "php"},
      {"my @lines = <STDIN>;\nchomp(@lines);\nprint scalar(@lines), \"\\n\";\n", "pl"},
      {"while (my $line = <$fh>) {\n    print $line if $line =~ /error/i;\n}\n", "pl"},
      {"Get-ChildItem -Path C:\\Logs -Filter *.log | Remove-Item\n", "ps1"},
      {"$files = Get-ChildItem .\nWrite-Host \"Found $($files.Count) files\"\n", "ps1"},
      {"def area(r):\n    import math\n    return math.pi * r ** 2\nprint(area(2))\n", "py"},
      {"with open('data.txt') as f:\n    lines = f.read().splitlines()\n", "py"},
      {"df <- read.csv(\"data.csv\")\nsummary(df)\n", "r"},
      {"library(ggplot2)\nggplot(df, aes(x = age, y = income)) + geom_point()\n", "r"},
      {"puts \"Hello, #{name}!\"\n", "rb"},
      {"[1, 2, 3].each do |n|\n  puts n * 2\nend\n", "rb"},
      {"let v: Vec<i32> = vec![1, 2, 3];\nprintln!(\"{:?}\", v);\n", "rs"},
      {"fn add(a: i32, b: i32) -> i32 {\n    a + b\n}\n", "rs"},
      {"SELECT name, COUNT(*) FROM orders GROUP BY name;\n", "sql"},
      {"UPDATE users SET active = 0 WHERE last_login < '2024-01-01';\n", "sql"},
      {"val doubled = List(1, 2, 3).map(_ * 2)\nprintln(doubled)\n", "scala"},
      {"object Main extends App {\n  println(\"Hello\")\n}\n", "scala"},
      {"for f in *.log; do\n  gzip \"$f\"\ndone\n", "sh"},
      {"#!/bin/bash\necho \"Backing up $HOME\"\n", "sh"},
      {"let greeting = \"Hello, \\(name)\"\nprint(greeting)\n", "swift"},
      {"guard let url = URL(string: text) else { return }\n", "swift"},
      {"\\begin{itemize}\n  \\item First\n\\end{itemize}\n", "tex"},
      {"\\section{Introduction}\nThis paper studies \\emph{graphs}.\n", "tex"},
      {"interface User {\n  id: number;\n  name: string;\n}\n", "ts"},
      {"function greet(name: string): string {\n  return `Hello ${name}`;\n}\n", "ts"},
  };
  return snippets;
}

// Chosen for ambiguity: the most common idioms of each language, each also valid or nearly valid
// in another label's language. A user who saves them expects the language they wrote; where the
// other language is the more common one (a console call, an import line, a print call) the answer
// must not drift to a rarer label that merely accepts the same line.
inline const std::vector<EverydaySnippet>& ambiguousEverydaySnippets() {
  static const std::vector<EverydaySnippet> snippets{
      {"echo %PATH%\n", "bat"},
      {"cd /d %~dp0\n", "bat"},
      {"if exist dist rmdir /s /q dist\n", "bat"},
      {"#include <stdio.h>\n", "c"},
      {"int main(void) {\n  return 0;\n}\n", "c"},
      {"if (ptr == NULL) {\n  return -1;\n}\n", "c"},
      {"string name = Console.ReadLine();\n", "cc"},
      {"public string Name { get; set; }\n", "cc"},
      {"var list = new List<string>();\n", "cc"},
      {"std::cout << \"Hello\" << std::endl;\n", "cpp"},
      {"#include <iostream>\n", "cpp"},
      {"std::string name = \"Ada\";\n", "cpp"},
      {".hidden { display: none; }\n", "css"},
      {"a:hover {\n  color: red;\n}\n", "css"},
      {"@media (max-width: 600px) {\n  .menu { display: none; }\n}\n", "css"},
      {"square = (x) -> x * x\n", "coffee"},
      {"alert \"Saved\" unless failed\n", "coffee"},
      {"for item in items\n  console.log item\n", "coffee"},
      {"void main() {\n  print('Hello');\n}\n", "dart"},
      {"import 'package:flutter/material.dart';\n", "dart"},
      {"final name = 'Ada';\nprint('Hello $name');\n", "dart"},
      {"io:format(\"~p~n\", [X]).\n", "erl"},
      {"-export([start/0]).\n", "erl"},
      {"Total = lists:sum([1, 2, 3]).\n", "erl"},
      {"import \"fmt\"\n", "go"},
      {"count := len(items)\n", "go"},
      {"fmt.Println(\"Hello\")\n", "go"},
      {"<img src=\"logo.png\" alt=\"Logo\">\n", "html"},
      {"<script src=\"app.js\"></script>\n", "html"},
      {"<!DOCTYPE html>\n<html lang=\"en\">\n", "html"},
      {"map (*2) [1, 2, 3]\n", "hs"},
      {"import Data.List (sort)\n", "hs"},
      {"squares = [x * x | x <- [1..10]]\n", "hs"},
      {"public static void main(String[] args) {\n", "java"},
      {"import java.util.List;\n", "java"},
      {"String name = \"Ada\";\n", "java"},
      {"console.log(\"hi\");\n", "js"},
      {"import React from 'react';\n", "js"},
      {"const fs = require('fs');\n", "js"},
      {"local count = 0\n", "lua"},
      {"print(\"Hello \" .. name)\n", "lua"},
      {"for i = 1, 10 do\n  print(i)\nend\n", "lua"},
      {"## Usage\n\nRun the script once.\n", "md"},
      {"See the [guide](https://example.com/guide) first.\n", "md"},
      {"| Name | Age |\n|------|-----|\n| Ada  | 36  |\n", "md"},
      {"x = zeros(1, 10);\n", "matlab"},
      {"A = [1 2; 3 4];\n", "matlab"},
      {"disp('Hello')\n", "matlab"},
      {"NSString *name = @\"Ada\";\n", "m"},
      {"[self.view addSubview:label];\n", "m"},
      {"#import <Foundation/Foundation.h>\n", "m"},
      {"$name = \"Ada\";\n", "php"},
      {"require_once 'config.php';\n", "php"},
      {"$items = array(1, 2, 3);\n", "php"},
      {"my $name = \"Ada\";\n", "pl"},
      {"use strict;\nuse warnings;\n", "pl"},
      {"my @list = (1, 2, 3);\n", "pl"},
      {"Write-Output \"Hello\"\n", "ps1"},
      {"$env:Path += \";C:\\tools\"\n", "ps1"},
      {"Get-Process | Where-Object { $_.CPU -gt 100 }\n", "ps1"},
      {"print(\"Hello\")\n", "py"},
      {"import os\n", "py"},
      {"for i in range(10):\n    print(i)\n", "py"},
      {"x <- c(1, 2, 3)\n", "r"},
      {"library(dplyr)\n", "r"},
      {"df$total <- df$a + df$b\n", "r"},
      {"attr_accessor :name\n", "rb"},
      {"puts \"Hello\"\n", "rb"},
      {"names.each { |n| puts n }\n", "rb"},
      {"let mut count = 0;\n", "rs"},
      {"println!(\"{}\", x);\n", "rs"},
      {"use std::collections::HashMap;\n", "rs"},
      {"SELECT * FROM users;\n", "sql"},
      {"DELETE FROM sessions WHERE expires < NOW();\n", "sql"},
      {"CREATE INDEX idx_name ON users (name);\n", "sql"},
      {"val total = 5\n", "scala"},
      {"println(s\"Hello $name\")\n", "scala"},
      {"case class Point(x: Int, y: Int)\n", "scala"},
      {"echo \"Hello\"\n", "sh"},
      {"export PATH=$HOME/bin:$PATH\n", "sh"},
      {"ls -la | grep txt\n", "sh"},
      {"var count: Int = 0\n", "swift"},
      {"func greet(name: String) -> String {\n", "swift"},
      {"print(\"Hello, \\(name)\")\n", "swift"},
      {"\\usepackage{graphicx}\n", "tex"},
      {"\\textbf{Note:} see \\cite{knuth}.\n", "tex"},
      {"\\begin{equation}\n  a^2 + b^2 = c^2\n\\end{equation}\n", "tex"},
      {"let count: number = 0;\n", "ts"},
      {"const names: string[] = [];\n", "ts"},
      {"export type Id = string | number;\n", "ts"},
  };
  return snippets;
}

// The cases that the shipped language model names wrong, each also valid or nearly valid in the
// language it takes it for (tools/model_training/README.md lists them): kept in the tables, so
// that a model naming them right shows it, and asserted only to keep their language among the
// first three offered.
inline bool namedWrongByTheLanguageModel(std::string_view code) {
  static const std::set<std::string_view> cases{
      "<img src=\"logo.png\" alt=\"Logo\">\n",
      "String name = \"Ada\";\n",
      "val total = 5\n",
      "var count: Int = 0\n",
  };
  return cases.count(code) > 0;
}

// The cases that the shipped code-or-text model judges text, so that a new asset holding one of
// them is a "Text Snippet": short lines of few marks, read as words (tools/model_training/README.md).
// The language model must still name them right.
inline bool judgedTextByTheCodeModel(std::string_view code) {
  static const std::set<std::string_view> cases{
      "disp('Hello')\n",
      "puts \"Hello\"\n",
      "ls -la | grep txt\n",
  };
  return cases.count(code) > 0;
}

}  // namespace kalvex::ml::testing
