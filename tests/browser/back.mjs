// After sign-out the Back button shows no page that only the signed-in user
// might see: alice signs in on the explore list, opens the settings of her
// private project with its CI token, goes on to the explore list and signs
// out there; Back then loads the settings address anew, as a visitor, who
// is refused, and the token is nowhere on the page. Run by back_test.cpp:
//
//   node back.mjs <site URL> <token> <shots folder>
//
// The site holds alice's private project Vault, whose token is the one
// given. Exits with 0 when every step held; otherwise prints the failed step
// and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectAddress, expectEqual, expectValue, loaded, screenshots, signIn } from './expect.mjs';

const [site, token, shots] = process.argv.slice(2);

const shot = screenshots(shots);
const browser = await launch();
let step = 'signing in as alice';
const pageErrors = [];

try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/explore/projects`);
  await signIn(page, 'alice', 'correct horse');

  step = 'opening the private project\'s settings';
  await page.goto(`${site}/alice/Vault/settings/project`);
  await expectValue(page, '#project-token', token);
  await shot(page, 'settings-signed-in');

  step = 'signing out on another page';
  await page.goto(`${site}/explore/projects`);
  await loaded(page);
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });

  step = 'going back to the settings';
  const back = await page.goBack();
  await loaded(page);
  expectAddress(page, '/alice/Vault/settings/project');
  await shot(page, 'settings-after-back');
  expectEqual('the answer to a visitor', back ? back.status() : 'none', 403);
  expectEqual('token fields', await page.locator('#project-token').count(), 0);
  expectEqual('signed-in navbars', await page.locator('#navbar-user').count(), 0);
  const html = await page.content();
  if (html.includes(token)) throw new Error('the page still holds the token');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('back after sign-out showed no private page');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
