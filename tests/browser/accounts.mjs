// Accounts, profiles, groups and the system settings in headless Chromium,
// the writes going to the server: a visitor registers (self-registration is
// open), signs in with the new account, is told that a profile change needs
// the current password, is refused one with a wrong current password, changes address and biography (the Markdown
// preview renders), and creates a group; then the administrator root sets a
// global message, which the explore page shows, and registers an account
// whose name has a blank and a letter beyond ASCII; last, a visitor
// registers more accounts than one address may in an hour and is told when
// to try again. Run by accounts_test.cpp:
//
//   node accounts.mjs <site URL> <shots folder>
//
// The site holds the administrator root ("root password") and alice.
// Exits with 0 when every step held; otherwise prints the failed step and
// exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectAddress, expectEqual, expectText, screenshots, signIn } from './expect.mjs';

const [site, shots] = process.argv.slice(2);

const shot = screenshots(shots);
const browser = await launch();

let step = 'opening the about page';
const pageErrors = [];
const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });

try {
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/explore/projects`);
  await page.click('nav a[href="/about"]');
  await page.locator('[data-page="about"]').waitFor();
  await shot(page, 'about');

  step = 'opening the registration from the navbar';
  await page.click('a[href="/register"]');
  await page.locator('#register-form').waitFor();
  expectAddress(page, '/register');

  step = 'registering with passwords that differ';
  await page.fill('#register-display-name', 'Dana Doe');
  await page.fill('#register-user-name', 'dana');
  await page.fill('#register-email', 'dana@example.org');
  await page.fill('#register-password', 'dana password');
  await page.fill('#register-password-repeat', 'dana passwort');
  await page.click('#register-submit');
  await page.locator('#register-password-repeat.is-invalid').waitFor();
  await shot(page, 'register-mismatch');

  step = 'registering';
  await page.fill('#register-password-repeat', 'dana password');
  await page.click('#register-submit');
  await page.locator('#register-done').waitFor({ state: 'visible' });
  await expectText(page, '#register-done', 'dana');
  await shot(page, 'registered');

  step = 'signing in with the new account';
  await signIn(page, 'dana', 'dana password');
  await expectText(page, '#navbar-user', 'Dana Doe');
  await page.locator('[data-page="profile"]').waitFor();
  expectAddress(page, '/users/dana');
  await expectText(page, '#profile-biography-empty', 'No biography yet.');

  step = 'opening the profile settings from the user menu';
  await page.click('#navbar-user');
  await page.click('a[href="/users/dana/settings"]');
  await page.locator('#profile-form').waitFor();
  expectAddress(page, '/users/dana/settings');

  step = 'previewing the biography';
  await page.fill('#profile-email', 'dana@new.example.org');
  await page.fill('#profile-bio', 'Testing **web shops** since 2010');
  await page.click('#profile-bio-preview');
  await page.locator('#profile-bio-output strong').waitFor();
  await expectText(page, '#profile-bio-output strong', 'web shops');
  await shot(page, 'profile-preview');

  step = 'saving without the current password';
  await expectText(page, '#profile-current-password-required', 'required');
  const puts = [];
  const countPuts = (request) => {
    if (request.method() === 'PUT') puts.push(request.url());
  };
  page.on('request', countPuts);
  await page.click('#profile-submit');
  await page.locator('#profile-current-password-needed').waitFor({ state: 'visible' });
  await expectText(page, '#profile-current-password-needed', 'Type your current password to save your changes.');
  expectEqual('the field marked', await page.getAttribute('#profile-current-password', 'aria-invalid'), 'true');
  expectEqual('the focus', await page.evaluate(() => document.activeElement.id), 'profile-current-password');
  await page.waitForTimeout(300);
  page.off('request', countPuts);
  expectEqual('the requests sent', puts, []);
  await shot(page, 'profile-password-needed');
  await page.keyboard.type('x');
  await page.locator('#profile-current-password-needed').waitFor({ state: 'hidden' });

  step = 'saving with a wrong current password';
  await page.fill('#profile-current-password', 'not my password');
  await page.click('#profile-submit');
  await page.locator('#modal-error').waitFor({ state: 'visible' });
  await expectText(page, '#modal-error-title', 'Unauthorized');
  await page.waitForTimeout(400);  // the fade-in
  await shot(page, 'profile-refused');
  await page.click('#modal-error .btn-close');
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });

  step = 'saving the profile';
  await page.fill('#profile-current-password', 'dana password');
  await page.click('#profile-submit');
  await page.locator('#profile-saved').waitFor({ state: 'visible' });
  expectEqual('the current password after saving', await page.inputValue('#profile-current-password'), '');

  step = 'showing the profile';
  await page.click('#profile-back');
  await page.locator('[data-page="profile"]').waitFor();
  await expectText(page, '#profile-biography strong', 'web shops');
  await expectText(page, '#profile-email', 'dana@new.example.org');
  await shot(page, 'profile');

  step = 'creating a group from the navbar';
  await page.click('button:text-is("New")');
  await page.click('a[href="/groups/new"]');
  await page.locator('#group-form').waitFor();
  await page.fill('#inputGroupName', ' Shop testers ');
  await page.fill('#inputGroupDesc', 'We test the shop.');
  await page.check('#group-internal');
  await page.click('#group-submit');
  await page.locator('#group-done').waitFor({ state: 'visible' });
  await expectText(page, '#group-done [data-group-name]', 'Shop testers');
  await shot(page, 'group-created');
  await page.click('#group-done a');
  await page.locator('[data-page="explore-groups"]').waitFor();
  await expectText(page, '#group-list [data-group="Shop testers"]', 'We test the shop.');

  step = 'signing in as the administrator';
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
  await signIn(page, 'root', 'root password');

  step = 'setting a global message';
  await page.click('#navbar-user');
  await page.click('a[href="/settings"]');
  await page.locator('#settings-form').waitFor();
  await page.fill('#settings-message', 'Maintenance **tonight** from 22:00');
  await page.selectOption('#settings-message-type', 'warning');
  await page.check('#settings-display-message');
  const lastDay = new Date(Date.now() + 7 * 864e5).toISOString().slice(0, 10);
  await page.fill('#settings-message-end', lastDay);
  await page.click('#settings-submit');
  await page.locator('#settings-saved').waitFor({ state: 'visible' });
  await shot(page, 'settings-saved');

  step = 'registering an account for someone else';
  await page.goto(`${site}/register`);
  await page.locator('#register-form').waitFor();
  await page.fill('#register-display-name', 'Ann Lée');
  await page.fill('#register-user-name', 'Ann Lée');
  await page.fill('#register-email', 'ann@example.org');
  await page.fill('#register-password', 'ann password');
  await page.fill('#register-password-repeat', 'ann password');
  await page.click('#register-submit');
  await page.locator('#register-done').waitFor({ state: 'visible' });
  await expectText(page, '#register-done', 'Ann Lée');
  await shot(page, 'registered-for-someone');

  step = 'seeing the global message on the explore page';
  await page.goto(`${site}/explore/projects`);
  await expectText(page, '#global-message strong', 'tonight');
  await shot(page, 'global-message');

  step = 'seeing the global message as a visitor';
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
  await expectText(page, '#global-message', 'Maintenance tonight from 22:00');

  step = 'registering more accounts from one address than an hour allows';
  // dana was the first of this address's five.
  for (let i = 1; i <= 5; i += 1) {
    await page.goto(`${site}/register`);
    await page.locator('#register-form').waitFor();
    await page.fill('#register-user-name', `visitor${i}`);
    await page.fill('#register-email', `visitor${i}@example.org`);
    await page.fill('#register-password', 'visitor password');
    await page.fill('#register-password-repeat', 'visitor password');
    await page.click('#register-submit');
    if (i < 5) {
      await page.locator('#register-done').waitFor({ state: 'visible' });
    }
  }
  await page.locator('#modal-error').waitFor({ state: 'visible' });
  await expectText(page, '#modal-error-title', 'Registration failed');
  await expectText(page, '#modal-error', 'Too many accounts were registered from your network. Please try again in 60 minutes.');
  await page.waitForTimeout(400);  // the fade-in
  await shot(page, 'register-too-many');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('registered, edited the profile, created a group and set the global message');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
  await shot(page, 'failed');
} finally {
  await browser.close();
}
