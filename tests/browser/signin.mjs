// Signs a user in through the navbar's sign-in dialog in headless Chromium,
// checks the navbar, and signs out again; first, the password field chosen
// while the dialog still fades in (slowed down here) keeps the focus when the
// dialog has opened, and after a wrong password the focus is back in the
// password field, which is typed anew. Run by browser_test.cpp:
//
//   node signin.mjs <page URL> <user name> <password> <display name> [<shots folder>]
//
// Exits with 0 when every step held; otherwise prints the failed step and
// exits with 1.

import { launch, scaled } from './chromium.mjs';

const [url, user, password, displayName, shots] = process.argv.slice(2);
const wrongPassword = "The given user doesn't exist or the given password doesn't match the username.";

const browser = await launch();

let step = 'opening the page';
const pageErrors = [];

async function expectText(page, selector, want) {
  const got = (await page.locator(selector).textContent()).trim();
  if (got !== want) throw new Error(`${selector} shows ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
}

try {
  const page = await browser.newPage();
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(url);
  await expectText(page, '#browser-test-page', 'Not signed in');

  step = 'opening the sign-in dialog';
  await page.click('#signin-button');
  await page.locator('#signin-modal').waitFor({ state: 'visible' });

  step = 'typing while the dialog fades in';
  await page.click('#signin-modal .btn-close');
  await page.locator('#signin-modal').waitFor({ state: 'hidden' });
  await page.addStyleTag({ content: '#signin-modal .modal-dialog { transition-duration: 1.5s !important; }' });
  await page.click('#signin-button');
  await page.fill('#inputIdentifier', user);
  await page.focus('#inputPassword');
  await page.waitForFunction(() => {
    const dialog = document.querySelector('#signin-modal');
    return dialog.classList.contains('show') && dialog.getAnimations({ subtree: true }).length === 0 &&
      document.activeElement !== dialog;
  });
  const focused = await page.evaluate(() => document.activeElement.id);
  if (focused !== 'inputPassword') throw new Error(`the focus went to ${JSON.stringify(focused)}`);
  await page.keyboard.type('not the password');

  step = 'a wrong password';
  if ((await page.inputValue('#inputIdentifier')) !== user) throw new Error('the identifier changed');
  await page.click('#signin-submit');
  await page.locator('#signin-error').waitFor({ state: 'visible' });
  await expectText(page, '#signin-error', wrongPassword);

  step = 'typing the password anew after the refusal';
  await page.waitForFunction(() => !document.querySelector('#signin-submit').disabled);
  const refocused = await page.evaluate(() => {
    const field = document.activeElement;
    return { id: field.id, selected: field.selectionStart === 0 && field.selectionEnd === field.value.length };
  });
  if (refocused.id !== 'inputPassword' || !refocused.selected) {
    throw new Error(`after the refusal the focus is on ${JSON.stringify(refocused)}`);
  }
  if (shots) await page.screenshot({ path: `${shots}/signin-refused.png` });

  step = 'signing in';
  await page.keyboard.type(password);
  if ((await page.inputValue('#inputPassword')) !== password) throw new Error('the wrong password was kept');
  await page.keyboard.press('Enter');
  await page.locator('#navbar-user').waitFor({ state: 'visible' });
  await expectText(page, '#navbar-user', displayName);
  await expectText(page, '#browser-test-page', 'Signed in');

  step = 'signing out';
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
  await expectText(page, '#browser-test-page', 'Not signed in');
  if ((await page.locator('#navbar-user').count()) !== 0) throw new Error('the navbar still names a user');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('signed in as', displayName, 'and out again');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
