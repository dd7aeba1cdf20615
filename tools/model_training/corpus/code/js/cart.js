const express = require('express');
const { v4: uuid } = require('uuid');

const app = express();
app.use(express.json());

const carts = new Map();

function totalOf(cart) {
  return cart.items.reduce((sum, item) => sum + item.price * item.quantity, 0);
}

app.post('/carts', (req, res) => {
  const id = uuid();
  carts.set(id, { id, items: [] });
  res.status(201).json({ id });
});

app.post('/carts/:id/items', (req, res) => {
  const cart = carts.get(req.params.id);
  if (!cart) {
    return res.status(404).json({ error: 'cart not found' });
  }
  const { name, price, quantity = 1 } = req.body;
  cart.items.push({ name, price: Number(price), quantity });
  res.json({ ...cart, total: totalOf(cart) });
});

app.get('/carts/:id', async (req, res) => {
  const cart = carts.get(req.params.id);
  if (cart === undefined) return res.sendStatus(404);
  res.json(cart);
});

document.addEventListener('DOMContentLoaded', () => {
  const button = document.querySelector('#checkout');
  button.addEventListener('click', async (event) => {
    event.preventDefault();
    const response = await fetch(`/carts/${window.cartId}`);
    const data = await response.json();
    console.log('total', data.items.map((i) => i.price).join(', '));
  });
});

module.exports = { app, totalOf };

app.listen(3000, () => console.log('listening on 3000'));
