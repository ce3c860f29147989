// Comments, testers, duplicates, deletes and the task page in headless
// Chromium, the writes going to the server: alice writes a comment on a
// case and edits it, assigns two testers to it, duplicates another case up
// to its second version (and is refused a taken name), and deletes a
// sequence; then carol, one of the new testers, signs in, finds the task
// count in the navbar, opens her tasks and marks the new one done. Run by
// tasks_test.cpp:
//
//   node tasks.mjs <site URL> <shots folder>
//
// The site holds the project alice/Shop with the cases Login (three
// versions) and Logout, the sequence Checkout, bob and carol as testers.
// Exits with 0 when every step held; otherwise prints the failed step and
// exits 1.

import { launch, scaled } from './chromium.mjs';
import { expectAddress, expectEqual, expectText, screenshots, signIn } from './expect.mjs';

const [site, shots] = process.argv.slice(2);

const shot = screenshots(shots);
const browser = await launch();

let step = 'signing in as alice';
const pageErrors = [];

async function openDialog(page, button, dialog) {
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
  await page.click(button);
  await page.locator(dialog).waitFor({ state: 'visible' });
}

async function texts(page, selector) {
  return (await page.locator(selector).allTextContents()).map((t) => t.trim());
}

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(scaled(20000));
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${site}/alice/Shop/testcases/Logout/`);
  await signIn(page, 'alice', 'correct horse');

  step = 'writing a comment';
  await page.fill('#commentText', 'Looks **good**');
  await page.click('#comment-form [type="submit"]');
  await page.locator('#comment-list .vrn-comment').waitFor();
  await expectText(page, '#comment-list .vrn-comment-text', 'Looks good');
  await expectText(page, '#comment-list .vrn-comment-author', 'Alice Tester');
  expectEqual('the empty-list text', await page.locator('#no-comments').count(), 0);
  expectEqual('the form after sending', await page.inputValue('#commentText'), '');

  step = 'editing the comment';
  await page.click('#comment-list [data-comment-edit]');
  await page.fill('#comment-list .vrn-comment-edit textarea', 'Looks better');
  await page.click('#comment-list .vrn-comment-edit [type="submit"]');
  await expectText(page, '#comment-list .vrn-comment', 'edited');
  await expectText(page, '#comment-list .vrn-comment-text', 'Looks better');
  await shot(page, 'comment-edited');

  step = 'assigning two testers';
  await openDialog(page, '#button-assign', '#modal-tester-assignment');
  expectEqual('the testers to choose from',
              await page.locator('#modal-tester-assignment input[name="tester"]').evaluateAll((boxes) => boxes.map((b) => b.value)),
              ['alice', 'bob', 'carol']);
  await page.check('#modal-tester-assignment input[value="bob"]');
  await page.check('#modal-tester-assignment input[value="carol"]');
  await shot(page, 'testers-chosen');
  await page.click('#tester-assignment-submit');
  await page.locator('#test-testers [data-tester="carol"]').waitFor();
  expectEqual('the testers', await texts(page, '#test-testers [data-tester]'), ['Bob Builder', 'Carol Checker']);
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
  await shot(page, 'testers-assigned');

  step = 'duplicating Login up to its second version';
  await page.goto(`${site}/alice/Shop/testcases/Login/`);
  await openDialog(page, '#button-duplicate', '#modal-duplicate');
  await page.fill('#duplicate-name', ' Login again ');
  await page.selectOption('#duplicate-version', '2');
  await shot(page, 'duplicate-dialog');
  await page.click('#duplicate-submit');
  await page.locator('[data-page="testcase-show"][data-test="Login again"][data-version="2"]').waitFor();
  await expectText(page, '#test-name', 'Login again');
  expectAddress(page, '/alice/Shop/testcases/Login%20again/');
  expectEqual('the versions of the copy', await page.locator('#version-select option').count(), 2);
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
  await shot(page, 'duplicated');

  step = 'duplicating under a taken name';
  await openDialog(page, '#button-duplicate', '#modal-duplicate');
  await page.fill('#duplicate-name', 'Logout');
  await page.click('#duplicate-submit');
  await page.locator('#modal-error').waitFor({ state: 'visible' });
  await expectText(page, '#modal-error-title', 'Invalid name');
  await page.waitForTimeout(400);  // the fade-in
  await shot(page, 'duplicate-refused');
  expectAddress(page, '/alice/Shop/testcases/Login%20again/');

  step = 'deleting the sequence Checkout';
  await page.goto(`${site}/alice/Shop/testsequences/Checkout/`);
  await openDialog(page, '#button-delete', '#deleteTestSequence');
  await page.click('#buttonDeleteTestSequence');
  await page.locator('[data-page="test-list"]').waitFor();
  expectAddress(page, '/alice/Shop/testsequences/');
  expectEqual('sequences named Checkout', await page.locator('a:text-is("Checkout")').count(), 0);
  await page.locator('.modal-backdrop').waitFor({ state: 'detached' });
  await shot(page, 'sequence-deleted');

  step = 'signing in as carol';
  await page.click('#navbar-user');
  await page.click('#signout-button');
  await page.locator('#signin-button').waitFor({ state: 'visible' });
  await signIn(page, 'carol', 'tick tock');
  await expectText(page, '#navbar-task-count', '1');

  step = 'opening the tasks from the navbar';
  await page.click('#navbar-tasks');
  await page.locator('[data-page="tasks"] [data-task-view="opened"]').waitFor();
  expectAddress(page, '/dashboard/tasks/opened');
  expectEqual('the open tasks', await texts(page, '#task-list .vrn-task a'), ['Logout']);
  await shot(page, 'tasks-opened');

  step = 'marking the task done';
  await page.click('#task-list [data-task-toggle]');
  await page.locator('#task-list-empty').waitFor();
  await page.locator('#navbar-task-count').waitFor({ state: 'detached' });
  await page.click('[data-task-tab="closed"]');
  await page.locator('[data-task-view="closed"]').waitFor();
  expectAddress(page, '/dashboard/tasks/closed');
  expectEqual('the done tasks', await texts(page, '#task-list .vrn-task a'), ['Logout']);
  await shot(page, 'tasks-closed');

  step = 'going back to the open tasks';
  await page.goBack();
  await page.locator('[data-task-view="opened"]').waitFor();
  expectAddress(page, '/dashboard/tasks/opened');

  if (pageErrors.length) {
    step = 'running the page scripts';
    throw new Error(pageErrors.join('\n'));
  }
  console.log('wrote comments, assigned, duplicated, deleted and did a task');
} catch (e) {
  console.error(`failed at ${step}: ${e.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
