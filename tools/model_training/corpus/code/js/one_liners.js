console.log('server started on port', port);

const params = new URLSearchParams(window.location.search);
const page = Number(params.get('page') || 1);

button.addEventListener('click', () => menu.classList.toggle('open'));

const res = await fetch('/api/items');
const items = await res.json();

module.exports = { parse, format };

setTimeout(() => alert('Saved!'), 500);

const unique = [...new Set(tags)];

localStorage.setItem('theme', 'dark');

console.error('request failed:', err.message);

navigator.serviceWorker.register('/sw.js').then(() => console.log('registered'));

export default function App() {
  return <h1>Hello</h1>;
}

const sorted = users.slice().sort((a, b) => a.age - b.age);

process.on('exit', (code) => console.log(`exiting with ${code}`));

document.querySelector('#title').textContent = 'Welcome';

window.addEventListener('load', init);

const el = document.createElement('div');
el.innerHTML = '<b>hi</b>';
document.body.appendChild(el);

console.log('clicked', event.target.id);

self.addEventListener('fetch', (event) => {
  event.respondWith(caches.match(event.request));
});

console.warn("cache miss for", key);

const app = require('express')();
app.listen(3000, () => console.log('ready'));
