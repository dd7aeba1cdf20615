use std::collections::HashMap;
use std::fmt;
use std::fs;
use std::io::{self, BufRead};

#[derive(Debug, Clone, PartialEq)]
pub enum Token {
    Number(f64),
    Ident(String),
    Op(char),
}

#[derive(Debug)]
pub struct ParseError {
    line: usize,
    message: String,
}

impl fmt::Display for ParseError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "line {}: {}", self.line, self.message)
    }
}

impl std::error::Error for ParseError {}

pub fn tokenize(line: &str, number: usize) -> Result<Vec<Token>, ParseError> {
    let mut tokens = Vec::new();
    let mut chars = line.chars().peekable();
    while let Some(&c) = chars.peek() {
        match c {
            ' ' | '\t' => {
                chars.next();
            }
            '0'..='9' | '.' => {
                let mut text = String::new();
                while let Some(&d) = chars.peek() {
                    if d.is_ascii_digit() || d == '.' {
                        text.push(d);
                        chars.next();
                    } else {
                        break;
                    }
                }
                let value = text.parse::<f64>().map_err(|e| ParseError { line: number, message: e.to_string() })?;
                tokens.push(Token::Number(value));
            }
            '+' | '-' | '*' | '/' => {
                tokens.push(Token::Op(c));
                chars.next();
            }
            _ if c.is_alphabetic() => {
                let ident: String = chars.by_ref().take_while(|x| x.is_alphanumeric()).collect();
                tokens.push(Token::Ident(ident));
            }
            other => return Err(ParseError { line: number, message: format!("unexpected {:?}", other) }),
        }
    }
    Ok(tokens)
}

fn main() -> Result<(), Box<dyn std::error::Error>> {
    let mut counts: HashMap<String, usize> = HashMap::new();
    let stdin = io::stdin();
    for (i, line) in stdin.lock().lines().enumerate() {
        for token in tokenize(&line?, i + 1)? {
            *counts.entry(format!("{:?}", token)).or_insert(0) += 1;
        }
    }
    let _config = fs::read_to_string("config.toml").unwrap_or_default();
    println!("{:#?}", counts);
    Ok(())
}
