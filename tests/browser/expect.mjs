// Checks the browser tests share; each throws an Error that says what the
// page showed instead.

export async function expectText(page, selector, want) {
  const got = (await page.locator(selector).first().textContent()).trim();
  if (!got.includes(want)) throw new Error(`${selector} shows ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
}

// The address, path and query, ends with suffix.
export function expectAddress(page, suffix) {
  const url = new URL(page.url());
  const got = url.pathname + url.search;
  if (!got.endsWith(suffix)) throw new Error(`the address is ${got}, not …${suffix}`);
}
