// The page's entry: the stored theme before the first paint, then the frame,
// rendered once into the root element, in strict mode.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { applyStoredTheme } from "./lib/theme";
import { Frame } from "./ui/frame/Frame";
import { FRAME_SLOTS } from "./ui/sections";
import "../styles/index.css";

applyStoredTheme();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Frame slots={FRAME_SLOTS} />
    </StrictMode>,
  );
}
