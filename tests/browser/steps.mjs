// Steps that the page scripts share: checks of what a page shows and where
// it stands, screenshots, and signing in through the navbar's dialog.

// The first element of the selector holds the text.
export async function expectText(page, selector, want) {
  const got = (await page.locator(selector).first().textContent()).trim();
  if (!got.includes(want)) throw new Error(`${selector} shows ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
}

// The page's path and query end with the suffix.
export function expectAddress(page, suffix) {
  const url = new URL(page.url());
  const got = url.pathname + url.search;
  if (!got.endsWith(suffix)) throw new Error(`the address is ${got}, not …${suffix}`);
}

// A function that saves a screenshot of the whole page under the name into the folder.
export function screenshots(folder) {
  return (page, name) => page.screenshot({ path: `${folder}/${name}.png`, fullPage: true });
}

// Signs in through the dialog of the page that is open.
export async function signIn(page, user, password) {
  await page.click('#signin-button');
  await page.locator('#signin-modal').waitFor({ state: 'visible' });
  await page.fill('#inputIdentifier', user);
  await page.fill('#inputPassword', password);
  await page.click('#signin-submit');
  await page.locator('#navbar-user').waitFor({ state: 'visible' });
}
