console.log(items.length);

console.log('Saved', count, 'items');

alert('Done');

const total = items.reduce((sum, x) => sum + x, 0);

let count = 0;

var name = 'Ada';

import { useState } from 'react';

export default App;

const express = require('express');

const app = express();

app.get('/', (req, res) => res.send('ok'));

function add(a, b) {
  return a + b;
}

const user = { name: 'Ada', age: 36 };

const names = ['ada', 'grace'];

names.forEach((n) => console.log(n));

document.querySelector('#title').textContent = 'Welcome';

fetch(url).then((r) => r.json()).then(console.log);

const data = JSON.parse(text);

if (!user) return null;

for (const item of items) {
  console.log(item);
}

window.addEventListener('load', init);

new Promise((resolve) => setTimeout(resolve, 100));

console.log(`Hello ${name}`);

const [a, b] = pair;

module.exports = router;
