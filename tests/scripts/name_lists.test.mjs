// Four lists name the same things in different languages: the tool
// catalogue agents read, the page's automation methods, the page's table of
// the program's commands and the program's own command table. A name added to
// one and forgotten in another fails here instead of at an agent's call.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
/** @param {string} path */
const read = (path) => readFileSync(join(root, path), 'utf8');

/**
 * Every match of `pattern`'s first group in `text`.
 * @param {string} text
 * @param {RegExp} pattern
 * @returns {string[]}
 */
const captures = (text, pattern) => [...text.matchAll(pattern)].map((match) => match[1] ?? '');

/**
 * The text between `start` and the first `end` after it.
 * @param {string} text
 * @param {string} start
 * @param {string} end
 */
function block(text, start, end) {
  const from = text.indexOf(start);
  assert.ok(from >= 0, `missing ${start}`);
  return text.slice(from, text.indexOf(end, from));
}

/** @param {string} path */
function sourceFile(path) {
  return ts.createSourceFile(path, read(path), ts.ScriptTarget.Latest, true);
}

/**
 * @param {ts.ObjectLiteralElementLike | ts.TypeElement} node
 * @returns {string}
 */
function propertyName(node) {
  return node.name && (ts.isIdentifier(node.name) || ts.isStringLiteral(node.name)) ? node.name.text : '';
}

/**
 * The property names of the object literal the function `name` of `path`
 * returns, following a spread of a call into the module it is imported from.
 * @param {string} path
 * @param {string} name
 * @returns {string[]}
 */
function returnedNames(path, name) {
  const file = sourceFile(path);
  const declaration = file.statements.find((node) => ts.isFunctionDeclaration(node) && node.name?.text === name);
  assert.ok(declaration && ts.isFunctionDeclaration(declaration), `${path} has no function ${name}`);
  const returned = declaration.body?.statements.find(ts.isReturnStatement)?.expression;
  assert.ok(returned && ts.isObjectLiteralExpression(returned), `${name} returns no object literal`);
  return returned.properties.flatMap((property) => {
    if (!ts.isSpreadAssignment(property)) return [propertyName(property)];
    const call = property.expression;
    assert.ok(ts.isCallExpression(call) && ts.isIdentifier(call.expression), `${name} spreads what is not a call`);
    const called = call.expression.text;
    const from = file.statements
      .filter(ts.isImportDeclaration)
      .find((node) => {
        const bindings = node.importClause?.namedBindings;
        return bindings && ts.isNamedImports(bindings) && bindings.elements.some((element) => element.name.text === called);
      });
    assert.ok(from && ts.isStringLiteral(from.moduleSpecifier), `${path} does not import ${called}`);
    return returnedNames(join(dirname(path), `${from.moduleSpecifier.text}.ts`), called);
  });
}

/** The property names of the object `createAutomationMethods` returns. */
function automationMethods() {
  return returnedNames('web/automation/methods.ts', 'createAutomationMethods');
}

/** The members of the `NativeCommands` interface. */
function pageCommandTable() {
  const file = sourceFile('web/shell/native/native_commands.ts');
  const table = file.statements.filter(ts.isInterfaceDeclaration).find((node) => node.name.text === 'NativeCommands');
  assert.ok(table, 'missing interface NativeCommands');
  return table.members.map(propertyName);
}

function lists() {
  const tools = read('src/automation/tools.cpp');
  const callTool = block(tools, 'call_tool(Bridge& bridge', '\n}\n');
  return {
    catalogue: /** @type {{ name: string }[]} */ (JSON.parse(read('resources/tools.json'))).map((tool) => tool.name),
    answeredNatively: captures(callTool, /name == "(\w+)"/g),
    pageNamesCalledNatively: captures(tools, /(?:run_in_page|page_tool)\(bridge, "(\w+)"/g),
    pageMethods: automationMethods(),
    pageCommandTable: pageCommandTable(),
    nativeCommands: captures(block(read('src/launch/dispatcher.cpp'), 'kNativeCommands{{', '}};'), /\{"([\w:]+)", RunsOn::/g),
    shellOperations: captures(block(read('src/webview/invoke_rules.cpp'), 'kShellOperations{{', '}};'), /\{"([\w:]+)",/g),
  };
}

/** @param {string[]} names */
const sorted = (names) => [...new Set(names)].sort();

test('every list is read from its file, so an empty match cannot pass for agreement', () => {
  const found = lists();
  /** @type {Record<keyof typeof found, string>} */
  const expectations = {
    catalogue: 'get_state',
    answeredNatively: 'save_document',
    pageNamesCalledNatively: 'export_document',
    pageMethods: 'insert_content',
    pageCommandTable: 'write_document_file',
    nativeCommands: 'take_open_files',
    shellOperations: 'window:destroy',
  };
  for (const list of /** @type {(keyof typeof found)[]} */ (Object.keys(expectations))) {
    assert.ok(found[list].includes(expectations[list]), `${list} lacks ${expectations[list]}`);
  }
});

test('the catalogue and the page methods name the same tools', () => {
  const found = lists();
  // A catalogue tool the program does not answer itself goes to the page by its
  // own name; the program's own tools reach the page only by the names they call.
  const reachable = [
    ...found.catalogue.filter((name) => !found.answeredNatively.includes(name)),
    ...found.pageNamesCalledNatively,
  ];
  assert.deepEqual(sorted(found.pageMethods), sorted(reachable));
  for (const name of found.answeredNatively) assert.ok(found.catalogue.includes(name), `${name} is not in the catalogue`);
});

test('the page and the program name the same commands', () => {
  const found = lists();
  assert.deepEqual(sorted(found.pageCommandTable), sorted([...found.nativeCommands, ...found.shellOperations]));
});
