// The entry points of automation: `call` for page code and tests, and, inside
// the desktop shell, `run`, through which the program hands over an agent's
// tool call and gets its answer back with automation_reply. Calls run one at
// a time in the order they came, whoever sent them, after what a person typed
// has been drawn.

import { errorMessage, type Params } from './args';
import type { AutomationEntry, AutomationOutcome } from './contract';
import type { AutomationHost } from './host';
import { createAutomationMethods } from './methods';
import { personInputGate } from './person_first';
import { documentSummary } from './state';

/** Never rejects: a failure is an answer like any other. */
export type AutomationCall = (method: string, params?: unknown) => Promise<AutomationOutcome>;

interface AutomationGlobals {
  __brinmorwrite?: { call?: AutomationCall };
  __brinmorwriteAutomation?: AutomationEntry;
}

function paramsOf(params: unknown): Params {
  return typeof params === 'object' && params !== null ? (params as Params) : {};
}

export function installAutomationApi(host: AutomationHost): { call: AutomationCall } {
  const methods = createAutomationMethods(host);
  let queue: Promise<unknown> = Promise.resolve();

  const runMethod = async (method: string, params: Params): Promise<AutomationOutcome> => {
    try {
      // Own members only: inherited names such as toString are no methods.
      if (!Object.hasOwn(methods, method)) throw new Error(`Unknown command ${method}`);
      const value = await methods[method]!(params);
      return { ok: true, value, summary: documentSummary(host) };
    } catch (error) {
      return { ok: false, error: errorMessage(error) };
    }
  };

  const personFirst = personInputGate(window);
  const call: AutomationCall = (method, params) => {
    const step = queue.then(async () => {
      await personFirst();
      return runMethod(method, paramsOf(params));
    });
    queue = step;
    return step;
  };

  const globals = window as unknown as AutomationGlobals;
  if (globals.__brinmorwrite) globals.__brinmorwrite.call = call;

  const native = host.native;
  if (native) {
    // A reply the program cannot take (a value it cannot read, say) still
    // answers the agent, with the reason, rather than leaving it to wait out
    // the program's limit.
    const answer = async (id: number, tool: string, reply: AutomationOutcome): Promise<void> => {
      try {
        await native.reply({ id, reply });
      } catch (error) {
        const failure: AutomationOutcome = { ok: false, error: `Could not answer ${tool}: ${errorMessage(error)}` };
        await native.reply({ id, reply: failure }).catch((again: unknown) => console.error('automation reply', again));
      }
    };
    globals.__brinmorwriteAutomation = {
      run(id, tool, args) {
        void call(tool, args).then((reply) => answer(id, tool, reply));
      },
    };
    native.ready().catch((error: unknown) => console.error('automation ready', error));
  }
  return { call };
}
