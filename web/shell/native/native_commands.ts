// The program's named commands as the page calls them (through invokeNative
// in native_shell): each name with its argument object and the answer its
// promise resolves with. The shell's own operations (event:…, window:…) are
// here too; a call that fails rejects with the program's error text.

import type { AutomationInfo, AutomationReply } from '../../automation/contract';
import type { DocumentPayload } from '../../document/document_file';

/** The paths one request to open files named, already absolute. */
export type OpenBatch = string[];

type NoArgs = Record<string, never>;

interface Command<Args, Answer> {
  args: Args;
  answer: Answer;
}

export interface NativeCommands {
  /** Every batch of files asked to be opened since the last call, oldest first. */
  take_open_files: Command<NoArgs, OpenBatch[]>;
  update_platform: Command<NoArgs, string>;
  open_update_download: Command<{ version: string }, null>;
  open_donation_url: Command<{ url: string }, null>;
  /** The open dialog; null when it was cancelled. */
  pick_document_file: Command<NoArgs, DocumentPayload | null>;
  read_document_file: Command<{ path: string }, DocumentPayload>;
  /** Writes `text` or Base64 `data` to a path the person opened or chose; answers the handle. */
  write_document_file: Command<{ path: string; text?: string | null; data?: string | null }, DocumentPayload>;
  /** The Save As dialog; answers the chosen file's handle, or null when it was cancelled. */
  choose_document_file: Command<{ suggestedName: string }, DocumentPayload | null>;
  automation_ready: Command<NoArgs, null>;
  automation_reply: Command<AutomationReply, null>;
  automation_info: Command<NoArgs, AutomationInfo>;
  automation_set_http: Command<{ enabled: boolean }, null>;
  'event:listen': Command<{ event: string }, null>;
  'event:unlisten': Command<{ event: string }, null>;
  'window:destroy': Command<NoArgs, null>;
}

export type NativeCommand = keyof NativeCommands;
export type NativeArgs<K extends NativeCommand> = NativeCommands[K]['args'];
export type NativeAnswer<K extends NativeCommand> = NativeCommands[K]['answer'];
