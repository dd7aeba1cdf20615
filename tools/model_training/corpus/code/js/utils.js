export function debounce(fn, wait = 200) {
  let timer = null;
  return function (...args) {
    clearTimeout(timer);
    timer = setTimeout(() => fn.apply(this, args), wait);
  };
}

export const groupBy = (list, key) =>
  list.reduce((acc, item) => {
    (acc[item[key]] = acc[item[key]] || []).push(item);
    return acc;
  }, {});

export class EventEmitter {
  constructor() {
    this.listeners = {};
  }

  on(name, callback) {
    (this.listeners[name] ||= []).push(callback);
    return () => this.off(name, callback);
  }

  off(name, callback) {
    this.listeners[name] = (this.listeners[name] || []).filter((cb) => cb !== callback);
  }

  emit(name, ...args) {
    for (const cb of this.listeners[name] || []) cb(...args);
  }
}

var counter = 0;
function nextId() {
  counter += 1;
  return 'id-' + counter;
}

const promise = new Promise((resolve, reject) => {
  setTimeout(() => (Math.random() > 0.5 ? resolve(nextId()) : reject(new Error('unlucky'))), 100);
});

promise.then((id) => console.log(id)).catch((err) => console.error(err.message));
JSON.stringify({ a: 1, b: [true, null] });
