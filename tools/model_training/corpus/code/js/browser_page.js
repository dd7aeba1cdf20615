"use strict";

const form = document.getElementById("contact-form");
const status = document.getElementById("status");

console.log("page loaded");

form.addEventListener("submit", async (event) => {
  event.preventDefault();
  const data = new FormData(form);
  const response = await fetch("/contact", { method: "POST", body: data });
  status.textContent = response.ok ? "Thanks!" : "Something went wrong.";
});

document.getElementById("menu-toggle").onclick = () => nav.classList.toggle("open");

console.log("loaded %d items", items.length);

console.error("could not load settings", error);

document.querySelectorAll("a[data-confirm]").forEach((link) => {
  link.addEventListener("click", (e) => {
    if (!confirm(link.dataset.confirm)) e.preventDefault();
  });
});

console.info("user signed in");

const canvas = document.getElementById("chart");
const ctx = canvas.getContext("2d");
ctx.fillRect(0, 0, canvas.width, canvas.height);

document.getElementById("year").textContent = new Date().getFullYear();

if ("serviceWorker" in navigator) {
  navigator.serviceWorker.register("/offline.js");
}

console.log("settings saved", settings);

const name = prompt("What is your name?");
alert("Hello " + name);

document.body.classList.add("dark");

window.scrollTo({ top: 0, behavior: "smooth" });

const input = document.getElementById("search");
input.addEventListener("input", () => filter(input.value));

console.table(rows);

export function formatPrice(cents) {
  return (cents / 100).toFixed(2) + " EUR";
}

document.getElementById("output").innerHTML = html;

var x = document.getElementsByClassName("tab");

console.log("message received:", event.data);

const timer = setInterval(tick, 1000);
