window.moduleRan = true;
document.addEventListener("securitypolicyviolation", (event) => {
  window.violations = (window.violations || []).concat(event.violatedDirective);
});
