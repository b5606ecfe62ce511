// The command line every bench driver reads: `--name=number` options and
// bare sizes (positive whole numbers).

const args = process.argv.slice(2);

/** The value of `--name=N`, or `fallback` when it is not given. */
export function numberOption(/** @type {string} */ name, /** @type {number} */ fallback) {
  const arg = args.find((a) => a.startsWith(`--${name}=`));
  return arg ? Number(arg.slice(name.length + 3)) : fallback;
}

/** Whether the flag `--name` is given. */
export function flag(/** @type {string} */ name) {
  return args.includes(`--${name}`);
}

/** The sizes named on the command line, or `defaults` when none is. */
export function sizesOr(/** @type {number[]} */ defaults) {
  const named = args.filter((arg) => !arg.startsWith('--')).map(Number).filter((n) => Number.isInteger(n) && n > 0);
  return named.length ? named : defaults;
}

/** The text of `--name=TEXT`, or undefined when it is not given. */
export function textOption(/** @type {string} */ name) {
  return args.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3);
}
