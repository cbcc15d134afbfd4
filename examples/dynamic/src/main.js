// The entry: renders the menu at once and loads the details panel when it is first needed.
import menu from "./data/menu.json";
import "./styles/app.css";
import App from "./components/App.ovn";

const root = document.getElementById("app");
root.replaceChildren(App({ menu }));

async function showDetails(item) {
  // Lazily loaded: the panel's module runs only on the first call.
  const { default: Details } = await import("./components/Details.ovn");
  document.getElementById("details").replaceChildren(Details({ item }));
}

root.addEventListener("click", (event) => {
  const id = event.target.closest("[data-item]")?.dataset.item;
  if (id) showDetails(menu.items.find((item) => item.id === id));
});
showDetails(menu.items[0]);
