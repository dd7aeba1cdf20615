println!("{:?}", items);

println!("Total: {total}");

let names = vec!["ada", "grace"];

let mut items = Vec::new();

let mut map = HashMap::new();

fn main() {

use std::fs;

use serde::{Deserialize, Serialize};

let text = fs::read_to_string("notes.txt")?;

for name in &names {
    println!("{name}");
}

match value {
    Some(v) => v,
    None => 0,
}

#[derive(Debug, Clone)]
struct User {

impl User {
    fn new(name: &str) -> Self {

let n = items.len();

let total: i32 = values.iter().sum();

if let Some(x) = opt {

let s = String::from("hello");

pub fn parse(input: &str) -> Result<Config, Error> {

let doubled: Vec<_> = v.iter().map(|x| x * 2).collect();

eprintln!("error: {e}");

.unwrap_or_default()

#[tokio::main]
async fn main() {

impl fmt::Display for Point {
