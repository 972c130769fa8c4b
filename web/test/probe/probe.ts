// A test page over the page's own client: browser tests drive it through window.qvProbe.
import { errorCode, errorMessage, failure, getClient, inShell, setWindowTheme } from "../../src/client";

declare global {
  interface Window {
    qvProbe: unknown;
  }
}

window.qvProbe = { getClient, errorMessage, errorCode, failure, setWindowTheme, inShell };
document.getElementById("root")!.textContent = "probe ready";
