// Stands in for the page's bundle until the page's build is embedded.
const root = document.getElementById("root");
const title = document.createElement("h1");
title.textContent = "Quorvane";
const line = document.createElement("p");
line.textContent = "The scouting page is on its way.";
root.append(title, line);
document.documentElement.dataset.ready = "true";
