// The page's content until the frame arrives: the product's name and, outside
// the shell, the preview marker.
import { inShell } from "../../client";

export function Placeholder() {
  return (
    <main className="placeholder">
      <h1>Quorvane</h1>
      <p>{inShell ? "Starting…" : "Preview data"}</p>
    </main>
  );
}
