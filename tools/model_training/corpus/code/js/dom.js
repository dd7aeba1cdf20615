const list = document.getElementById('todo-list');
const input = document.querySelector('input[name="todo"]');
const todos = JSON.parse(localStorage.getItem('todos') || '[]');

function render() {
  list.innerHTML = '';
  todos.forEach((todo, index) => {
    const li = document.createElement('li');
    li.textContent = todo.text;
    li.className = todo.done ? 'done' : '';
    li.addEventListener('click', () => {
      todos[index].done = !todos[index].done;
      save();
    });
    list.appendChild(li);
  });
}

function save() {
  localStorage.setItem('todos', JSON.stringify(todos));
  render();
}

document.querySelector('form').addEventListener('submit', function (e) {
  e.preventDefault();
  if (input.value.trim() === '') return;
  todos.push({ text: input.value, done: false });
  input.value = '';
  save();
});

window.onload = render;
setInterval(() => console.log(new Date().toISOString()), 60000);
const doubled = [1, 2, 3].map(n => n * 2);
console.log(doubled.includes(4) ? 'yes' : 'no');
let count = 0;
while (count < 3) { count++; }
