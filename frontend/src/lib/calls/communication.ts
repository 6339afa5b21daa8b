// CommunicationController: the community's communication templates and the sending of
// communication batches (progress arrives as "communication:progress" events).

import { boundObject, type SuccessAnswer } from './define';
import type { AnnualOverview } from './payment';

export type TemplateCategory = 'general' | 'receipt' | 'reminder' | 'delinquency';

/** One template as the back end answers it. */
export interface TemplateRecord {
  id: string;
  name: string;
  category: TemplateCategory | string;
  subject: string;
  body: string;
  isBuiltIn: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface TemplateFields {
  name: string;
  category: string;
  subject: string;
  body: string;
}

export interface SendRecipient {
  houseId: string;
  email?: string;
  ownerName?: string;
}

export interface SendCommunicationRequest {
  channel: 'email';
  subject: string;
  bodyMd: string;
  templateId?: string;
  freeFormVars?: Record<string, string>;
  recipients: SendRecipient[];
}

export interface SendError {
  index: number;
  houseId: string;
  error: string;
}

/** The record of a "communication:progress" event. */
export interface SendProgress {
  batchId: string;
  status: 'accepted' | 'sending' | 'completed' | 'aborted' | 'failed' | string;
  sent: number;
  failed: number;
  total: number;
  errors?: SendError[];
  /** Handed to the queue, but its answer was lost: neither sent nor failed. */
  unconfirmed?: number;
}

export const COMMUNICATION_PROGRESS_EVENT = 'communication:progress';

/** The answer of GetSendProgress: the batch's figures so far. */
export interface SendProgressFigures {
  batchId: string;
  sent: number;
  failed: number;
  unconfirmed?: number;
  completed: boolean;
}

const bound = boundObject('CommunicationController');

export const CommunicationController = {
  ListTemplates: bound.signedIn<{ category?: string }, { templates?: TemplateRecord[] }>('ListTemplates'),
  CreateTemplate: bound.signedIn<TemplateFields & { submissionKey?: string }, TemplateRecord>('CreateTemplate'),
  UpdateTemplate: bound.signedIn<TemplateFields & { id: string }, TemplateRecord>('UpdateTemplate'),
  DeleteTemplate: bound.signedIn<{ id: string }, SuccessAnswer>('DeleteTemplate'),
  SeedBuiltInTemplates: bound.signedIn<void, { created: number }>('SeedBuiltInTemplates'),
  SendCommunication: bound.signedIn<
    SendCommunicationRequest,
    { batchId: string; status: string; total: number }
  >('SendCommunication'),
  AbortSend: bound.signedIn<{ batchId: string }, SuccessAnswer>('AbortSend'),
  GetSendProgress: bound.signedIn<{ batchId: string }, SendProgressFigures>('GetSendProgress'),
};

const payments = boundObject('PaymentController');

/** The annual overview (for the delinquent filter of the recipients). */
export const GetAnnualOverview = payments.signedIn<{ year: number }, AnnualOverview>('GetAnnualOverview');
