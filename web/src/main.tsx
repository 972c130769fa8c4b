// The page's entry: renders once into the root element, in strict mode.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { Placeholder } from "./ui/placeholder/Placeholder";
import "../styles/index.css";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Placeholder />
    </StrictMode>,
  );
}
