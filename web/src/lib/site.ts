// The maker's site host, fixed at build time from config/app.json. A build
// without one has no address to show and no problem report to open.
declare const __SITE_HOST__: string | undefined;

export function siteHost(): string | null {
  const host = typeof __SITE_HOST__ === "string" ? __SITE_HOST__.trim() : "";
  return host || null;
}
