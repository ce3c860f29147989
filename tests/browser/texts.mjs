// Texts people write, in headless Chromium, the writes going to the server:
// alice comments on Login with Markdown and punctuation, which shows as she
// typed it with the markup rendered; a comment beyond the cap of written
// texts is refused in the server's dialog and leaves the comments as they
// were; the preview of her biography shows its Markdown, and one beyond the
// cap is refused the same way. Run by texts_test.cpp:
//
//   node texts.mjs <site URL> <shots folder>
//
// The site holds alice's public project Shop with the case Login. Exits with
// 0 when every step held; otherwise prints the failed step and exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectEqual, expectText, screenshots, signIn } from './expect.mjs';

const [site, shots] = process.argv.slice(2);

const shot = screenshots(shots);
const browser = await launch();
let step = 'signing in as alice';
const pageErrors = [];
const beyondTheCap = 'x'.repeat(64 * 1024 + 1);

async function expectRefusal(page, name) {
  await page.locator('.modal.show').waitFor({ state: 'visible' });
  await expectText(page, '.modal.show .modal-title', 'Text too long');
  await shot(page, name);
  await page.click('.modal.show [data-bs-dismiss="modal"]');
  await page.locator('.modal.show').waitFor({ state: 'hidden' });
}

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/testcases/Login/`);
  await signIn(page, 'alice', 'correct horse');

  step = 'commenting with Markdown and punctuation';
  await page.fill('#commentText', 'Run `make --force` & check that a < b... "always"');
  await page.click('#comment-form [type="submit"]');
  await page.locator('#comment-list .vrn-comment').waitFor();
  await expectText(page, '#comment-list .vrn-comment-text code', 'make --force');
  expectEqual('the comment as shown', (await page.textContent('#comment-list .vrn-comment-text')).trim(),
              'Run make --force & check that a < b... "always"');
  await shot(page, 'comment');

  step = 'commenting beyond the cap';
  await page.fill('#commentText', beyondTheCap);
  await page.click('#comment-form [type="submit"]');
  await expectRefusal(page, 'comment-refused');
  expectEqual('the comments after the refusal', await page.locator('#comment-list .vrn-comment').count(), 1);

  step = 'previewing a biography';
  await page.goto(`${site}/users/alice/settings`);
  await page.fill('#profile-bio', 'Testing **since** 2010 -- "mostly"...');
  await page.click('#profile-bio-preview');
  await page.locator('#profile-bio-output:not(.d-none)').waitFor();
  await expectText(page, '#profile-bio-output strong', 'since');
  expectEqual('the preview', (await page.textContent('#profile-bio-output')).trim(),
              'Testing since 2010 -- "mostly"...');
  await shot(page, 'biography-preview');

  step = 'previewing a biography beyond the cap';
  await page.click('#profile-bio-preview');
  await page.locator('#profile-bio:not(.d-none)').waitFor();
  await page.fill('#profile-bio', beyondTheCap);
  await page.click('#profile-bio-preview');
  await expectRefusal(page, 'biography-refused');
  if (!(await page.locator('#profile-bio').isVisible())) throw new Error('the text area went away');

  if (pageErrors.length) throw new Error(`the pages threw: ${pageErrors.join('; ')}`);
  console.log('showed the texts as typed and refused those beyond the cap');
  await browser.close();
} catch (e) {
  console.log(`failed while ${step}: ${e.message}`);
  await browser.close();
  process.exit(1);
}
